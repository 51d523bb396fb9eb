// The panel behind "featuring": who was found in the video, picked, named and checked.
import { useRef, useState } from "react";
import { ROWS_SHOWN, secondsText, shownName, tileKey, type CastRow } from "./people";
import type { CastView, PeopleCast } from "./peopleCast";

export interface PeoplePickerProps {
  cast: PeopleCast;
  view: CastView;
  featuring: string;
  onFeaturing: (mode: "mostly" | "only") => void;
  onShow: (tS: number) => void;
  noPeople: boolean;
  onNoPeople: (on: boolean) => void;
  /** Null when the arrow cannot be set here. */
  arrow: boolean | null;
  onArrow: (on: boolean) => void;
  arrowNote: string | null;
}

function Choice({ pressed, onClick, title, children, disabled }: { pressed?: boolean; onClick: () => void; title?: string; children: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      title={title}
      disabled={disabled}
      onClick={onClick}
      className={`rounded-full border px-3 py-1 text-sm disabled:opacity-60 ${pressed ? "border-accent bg-accent text-white" : "border-line"}`}
    >
      {children}
    </button>
  );
}

export function Outline({ cls }: { cls: string }) {
  return cls === "dog" ? (
    <svg viewBox="0 0 24 24" className="h-8 w-8 opacity-60" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
      <path d="M5 9l1-4 3 2h6l3-2 1 4-1 3v5a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2v-5z" />
      <circle cx="10" cy="12" r="0.8" />
      <circle cx="14" cy="12" r="0.8" />
      <path d="M11 15.5h2" />
    </svg>
  ) : (
    <svg viewBox="0 0 24 24" className="h-8 w-8 opacity-60" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
      <circle cx="12" cy="8" r="3.5" />
      <path d="M5 20c0-4 3-6.5 7-6.5s7 2.5 7 6.5" />
    </svg>
  );
}

export function Picture({ thumb, cls, className = "h-14 w-14" }: { thumb: string | null; cls: string; className?: string }) {
  return thumb ? (
    <img src={thumb} alt="" className={`${className} rounded-lg object-cover`} />
  ) : (
    <span className={`${className} flex items-center justify-center rounded-lg bg-line`}>
      <Outline cls={cls} />
    </span>
  );
}

function Row({ row, cast, dimmed, onShow }: { row: CastRow; cast: PeopleCast; dimmed: boolean; onShow: (tS: number) => void }) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState("");
  const [before, setBefore] = useState("");
  const name = shownName(row);
  const begin = () => {
    setBefore(row.name ?? "");
    setDraft(row.name ?? "");
    setEditing(true);
  };
  const save = (text: string) => {
    setEditing(false);
    cast.rename(row, text);
  };
  return (
    <li data-row={row.key} data-picked={row.inCast ? "true" : "false"} className={`flex items-center gap-3 ${dimmed ? "opacity-50" : ""}`}>
      <button type="button" role="checkbox" aria-checked={row.inCast} aria-label={name} onClick={() => void cast.toggle(row)} className="relative shrink-0">
        <Picture thumb={row.thumb} cls={row.class} />
        {row.inCast && (
          <span aria-hidden="true" className="absolute -right-1 -top-1 flex h-5 w-5 items-center justify-center rounded-full bg-accent text-xs text-white">
            ✓
          </span>
        )}
      </button>
      <div className="flex min-w-0 flex-1 flex-col">
        {editing ? (
          <input
            autoFocus
            type="text"
            value={draft}
            placeholder={row.autoName}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={() => save(draft)}
            onKeyDown={(e) => {
              if (e.key === "Enter") (e.target as HTMLInputElement).blur();
              if (e.key === "Escape") {
                e.stopPropagation();
                setDraft(before);
                save(before);
              }
            }}
            className="rounded border border-line bg-transparent px-2 py-1 text-sm"
          />
        ) : (
          <button type="button" title={row.name ? "Rename" : "Give them a name"} onClick={begin} className="truncate text-left text-sm font-semibold">
            {name}
          </button>
        )}
        <span className="font-mono text-xs opacity-70">{row.checking ? "Finding…" : secondsText(row.seconds)}</span>
      </div>
      <button type="button" onClick={() => onShow(row.tS)} className="text-sm underline">
        Show
      </button>
      {row.inCast && row.targetId !== null && !row.checking && (
        <button type="button" onClick={() => cast.askFind(row.targetId as number)} className="text-sm underline">
          Check
        </button>
      )}
    </li>
  );
}

/**
 * A key per row that stays the person's while their row turns from a found one into a pick (a
 * pick landing) or the other way (a later gallery bringing a pick's tile), so a name being
 * typed in it is not lost: a row takes the key its tile or its target had in the last showing,
 * unless another row holds it now.
 */
function useSteadyKeys(rows: CastRow[]): string[] {
  const held = useRef(new Map<string, string>());
  const next = new Map<string, string>();
  const used = new Set<string>();
  const keys = rows.map((row, i) => {
    const ways = [row.tile ? `entry:${tileKey(row.tile)}` : null, row.targetId !== null ? `pick:${row.targetId}` : null].filter((w): w is string => w !== null);
    const key = [...ways.map((w) => held.current.get(w)), row.key, `${row.key}#${i}`].find((k): k is string => k !== undefined && !used.has(k))!;
    used.add(key);
    for (const w of ways) next.set(w, key);
    return key;
  });
  held.current = next;
  return keys;
}

export function PeoplePicker(p: PeoplePickerProps) {
  const { view, cast } = p;
  const [expanded, setExpanded] = useState(false);
  const anyonePicked = view.picked.length > 0;
  const rows = expanded ? view.rows : view.rows.slice(0, ROWS_SHOWN);
  const more = view.rows.length - ROWS_SHOWN;
  const keys = useSteadyKeys(view.rows);
  return (
    <div data-widget="people-picker" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center gap-2">
        <Choice
          pressed={!anyonePicked && !p.noPeople}
          onClick={() => {
            void cast.clear();
            p.onNoPeople(false);
          }}
        >
          Anyone
        </Choice>
        {(anyonePicked || view.scan?.state === "done" || p.noPeople) && (
          <Choice pressed={p.noPeople} title="Leave out moments with people in them" onClick={() => p.onNoPeople(!p.noPeople)}>
            No people
          </Choice>
        )}
        {view.notLooked && (
          <Choice title="Takes a few minutes, in the background" onClick={cast.look}>
            Look for people and animals
          </Choice>
        )}
        {view.lookLine && (
          <span role="status" className="font-mono text-sm opacity-70">
            {view.lookLine}
          </span>
        )}
      </div>
      {rows.length > 0 && (
        <ul className="flex flex-col gap-2">
          {rows.map((row, i) => (
            <Row key={keys[i]} row={row} cast={cast} dimmed={anyonePicked && !row.inCast} onShow={p.onShow} />
          ))}
        </ul>
      )}
      {more > 0 && (
        <button type="button" className="self-start text-sm underline" onClick={() => setExpanded((e) => !e)}>
          {expanded ? "Show fewer" : `Show ${more} more`}
        </button>
      )}
      {anyonePicked && (
        <div className="flex flex-col gap-2">
          <div className="flex flex-wrap items-center gap-2">
            <span className="w-28 text-sm opacity-70">How much</span>
            <Choice pressed={p.featuring !== "only"} onClick={() => p.onFeaturing("mostly")}>
              More of them
            </Choice>
            <Choice pressed={p.featuring === "only"} onClick={() => p.onFeaturing("only")}>
              Only them
            </Choice>
          </div>
          {p.arrow !== null && (
            <div className="flex flex-wrap items-center gap-2">
              <span className="w-28 text-sm opacity-70">Arrow</span>
              <Choice pressed={p.arrow} title="Drawn into the highlight, in the video's own shape" onClick={() => p.onArrow(true)}>
                Over them
              </Choice>
              <Choice pressed={!p.arrow} onClick={() => p.onArrow(false)}>
                No arrow
              </Choice>
            </div>
          )}
          {p.arrow && p.arrowNote && <p className="text-sm opacity-70">{p.arrowNote}</p>}
        </div>
      )}
      {view.error && (
        <p role="alert" className="text-sm text-red-700">
          {view.error}
        </p>
      )}
    </div>
  );
}
