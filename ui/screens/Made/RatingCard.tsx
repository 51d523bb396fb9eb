// The card that asks how Tovu did with a highlight: five bars and the reasons on the
// rating's side, saved through the run's rating line: one after another, each worked out on
// the rating as the saves before it left it.
import { useEffect, useMemo, useRef, useState } from "react";
import * as cutCommands from "../../commands/cuts";
import { useShortcuts, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { useSaveFailure } from "../../stores/useSaveFailure";
import { isGood, rated, RATING_QUESTION, RATING_WORDS, ratingColour, REASONS, steppedRating, toggledReason, type Rating } from "./made";

export interface RatingCardProps {
  runId: number;
  rating: number | null;
  reasons: string[];
  /** After each save that went through. */
  onSaved: () => void;
}

type Status = "asking" | "thanks" | "failed";

const STATUS: Record<Status, string> = {
  asking: "One press, about this highlight. It is saved on this computer.",
  thanks: "Thanks. Saved on this computer.",
  failed: "That did not save. Press it again?",
};

const BARS = [1, 2, 3, 4, 5];

const barColour = (n: number, shown: number | null) => (shown && n <= shown ? ratingColour(shown) : "rgb(127 127 127 / 0.3)");

function Bars({ shown }: { shown: number | null }) {
  return (
    <span className="flex items-end gap-0.5" aria-hidden="true">
      {BARS.map((n) => (
        <span key={n} className="block w-1 rounded-sm" style={{ height: 3 * (n + 1), background: barColour(n, shown) }} />
      ))}
    </span>
  );
}

export function RatingCard({ runId, rating, reasons, onSaved }: RatingCardProps) {
  const { lines } = useAppStores();
  const line = useMemo(() => lines.of<Rating>(`rating:${runId}`), [lines, runId]);
  // What this page wrote last, when it did: a reading of the results may be older.
  const written = useStore(line);
  const [value, setValue] = useState<Rating>(() => written ?? { rating, reasons });
  // A save that failed while the user was away is said on return, in the card opened for it.
  const failure = useSaveFailure(line);
  const [open, setOpen] = useState(() => line.failure.get() !== null);
  const [answered, setStatus] = useState<Status>(rating ? "thanks" : "asking");
  const status: Status = failure !== null ? "failed" : answered;
  const saved = useRef(onSaved);
  saved.current = onSaved;
  const card = useRef<HTMLDivElement>(null);
  const read = useRef<Rating>({ rating, reasons });
  read.current = { rating, reasons };

  // What is stored, once nothing of ours is on its way.
  const stored = `${rating}:${reasons.join(",")}`;
  useEffect(() => {
    if (!line.busy()) setValue(line.get() ?? read.current);
  }, [stored, written, line]);

  /** Shows the change at once, and saves it worked out on the rating as stored when it goes out. */
  const save = (change: (now: Rating) => Rating | null) => {
    const shown = change(value);
    if (!shown) return;
    setValue(shown);
    void line
      .save(async (now) => {
        const next = change(now ?? read.current) ?? now ?? shown;
        await cutCommands.rateRun(runId, next.rating, next.reasons);
        return next;
      })
      .then(
        (next) => {
          setStatus(next.rating === null ? "asking" : "thanks");
          saved.current();
        },
        // said by the card from its line, now or on return
        () => undefined,
      );
  };

  const word = value.rating ? RATING_WORDS[value.rating] : RATING_QUESTION;
  return (
    <div ref={card} className="relative" data-testid="rating-card">
      <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)} className="flex items-center gap-2 rounded-full border border-line px-4 py-2 text-sm">
        <Bars shown={value.rating} />
        <span>{word}</span>
      </button>
      {open && (
        <RatingPopup
          card={card}
          value={value}
          status={status}
          onClose={() => setOpen(false)}
          onRate={(n) => save((now) => rated(now, n))}
          onReason={(key) => save((now) => toggledReason(now, key))}
          onUndo={() => save(() => ({ rating: null, reasons: [] }))}
        />
      )}
    </div>
  );
}

interface PopupProps {
  /** The card with its button: a press inside it is no press outside. */
  card: React.RefObject<HTMLDivElement>;
  value: Rating;
  status: Status;
  onClose: () => void;
  onRate: (n: number) => void;
  onReason: (key: string) => void;
  onUndo: () => void;
}

function RatingPopup({ card, value, status, onClose, onRate, onReason, onUndo }: PopupProps) {
  const { overlays } = useAppStores();
  const bars = useRef<(HTMLButtonElement | null)[]>([]);
  const [hover, setHover] = useState<number | null>(null);
  useShortcuts("Rating", [{ key: "escape", does: "close the rating", whileTyping: true, run: onClose }], true);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (card.current && !card.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [card, onClose]);

  const shown = hover ?? value.rating;
  const good = value.rating !== null && isGood(value.rating);
  return (
    <div role="dialog" aria-label={RATING_QUESTION} className="absolute right-0 top-full z-40 mt-2 flex w-80 flex-col gap-3 rounded-2xl border border-line bg-ground p-4 text-ink shadow-xl">
      <h3 className="font-display text-xl">{RATING_QUESTION}</h3>
      <p className="text-sm opacity-80" role="status">
        {STATUS[status]}
        {status === "thanks" && (
          <>
            {" "}
            <button type="button" onClick={onUndo} className="underline">
              Undo
            </button>
          </>
        )}
      </p>
      <button type="button" onClick={() => overlays.openReport("Made")} className="text-left text-sm opacity-80">
        Something broke, or an idea? <span className="underline">Tell Tovu</span>
      </button>
      <div
        role="radiogroup"
        aria-label={RATING_QUESTION}
        className="flex items-end gap-2"
        onKeyDown={(e) => {
          if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
          e.preventDefault();
          e.stopPropagation();
          const n = steppedRating(value.rating, e.key === "ArrowLeft" ? -1 : 1);
          onRate(n);
          bars.current[n - 1]?.focus();
        }}
        onPointerLeave={() => setHover(null)}
      >
        {BARS.map((n) => (
          <button
            key={n}
            ref={(el) => (bars.current[n - 1] = el)}
            type="button"
            role="radio"
            aria-checked={value.rating === n}
            aria-label={`${n} out of 5: ${RATING_WORDS[n]}`}
            tabIndex={value.rating === n || (value.rating === null && n === 1) ? 0 : -1}
            onPointerEnter={() => setHover(n)}
            onClick={() => onRate(n)}
            className="w-8 rounded-md"
            style={{ height: 10 * (n + 1), background: barColour(n, shown) }}
          />
        ))}
      </div>
      <p className="text-sm font-semibold" data-testid="rating-caption">
        {shown ? RATING_WORDS[shown] : "Click a bar to rate"}
      </p>
      {value.rating !== null && (
        <div className="flex flex-col gap-2">
          <p className="text-sm opacity-80">{good ? "What worked?" : "What went wrong?"}</p>
          <div className="flex flex-wrap gap-2">
            {REASONS.filter((r) => r.good === good).map((r) => {
              const on = value.reasons.includes(r.key);
              return (
                <button
                  key={r.key}
                  type="button"
                  aria-pressed={on}
                  onClick={() => onReason(r.key)}
                  className={`rounded-full border px-3 py-1 text-xs ${on ? "border-accent bg-accent text-white" : "border-line"}`}
                >
                  {r.label}
                </button>
              );
            })}
          </div>
        </div>
      )}
    </div>
  );
}
