// The side sheet that chooses what to make: the clips, each highlight, the stills.
import { useEffect, useState } from "react";
import { useShortcuts } from "../../core/hooks";
import { motionMs } from "../../core/motion";
import { dialogButton, dialogLine, dialogTitle, type DialogChoice, type DialogInputs } from "./making";

export interface MakeDialogProps extends DialogInputs {
  pending: boolean;
  onMake: (choice: DialogChoice) => void;
  onClose: () => void;
}

const CLOSING_MS = 200;

export function MakeDialog(p: MakeDialogProps) {
  const [choice, setChoice] = useState<DialogChoice>({
    clips: p.clips.length > 0,
    cuts: p.pending ? p.highlights.map((h) => h.id) : [],
    stills: !!p.stills?.on,
  });
  const [closing, setClosing] = useState(false);
  const close = () => {
    if (closing) return;
    setClosing(true);
    setTimeout(p.onClose, motionMs(CLOSING_MS));
  };
  useShortcuts("Make", [{ key: "escape", does: "close the make sheet", whileTyping: true, run: close }], true);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    return () => cancelAnimationFrame(frame);
  }, []);

  const button = dialogButton(p, choice);
  const line = dialogLine(p, choice);
  const toggle = (name: string, note: string, on: boolean, flip: () => void) => (
    <label key={name} className="flex cursor-pointer items-center justify-between gap-4 rounded-xl border border-line px-4 py-3">
      <span>
        <span className="block font-semibold">{name}</span>
        <span className="block text-xs opacity-70">{note}</span>
      </span>
      <input type="checkbox" checked={on} onChange={flip} className="h-5 w-5 accent-[var(--accent)]" />
    </label>
  );
  const visible = shown && !closing;
  return (
    <div className="fixed inset-0 z-40" onMouseDown={(e) => e.target === e.currentTarget && close()} style={{ background: visible ? "rgba(0,0,0,.35)" : "transparent", transition: `background ${motionMs(CLOSING_MS)}ms` }}>
      <section
        role="dialog"
        aria-modal="true"
        aria-label={dialogTitle(p)}
        data-testid="make-dialog"
        className="absolute inset-y-0 right-0 flex w-[420px] max-w-full flex-col gap-4 bg-ground p-6 shadow-2xl"
        style={{ transform: visible ? "none" : "translateX(32px)", opacity: visible ? 1 : 0, transition: `transform ${motionMs(CLOSING_MS)}ms, opacity ${motionMs(CLOSING_MS)}ms` }}
      >
        <h2 className="font-display text-3xl">{dialogTitle(p)}</h2>
        {!p.again && (
          <div className="flex flex-col gap-2">
            {p.highlights.map((h) =>
              toggle(h.name, h.note, choice.cuts.includes(h.id), () =>
                setChoice((c) => ({ ...c, cuts: c.cuts.includes(h.id) ? c.cuts.filter((id) => id !== h.id) : [...c.cuts, h.id] })),
              ),
            )}
            {p.stills && toggle("Stills", `${p.stills.count} frames`, choice.stills, () => setChoice((c) => ({ ...c, stills: !c.stills })))}
            {p.clips.length > 0 &&
              toggle("Clips to post", p.clips.length === 1 ? "1 clip" : `${p.clips.length} clips`, choice.clips, () => setChoice((c) => ({ ...c, clips: !c.clips })))}
          </div>
        )}
        <div className="mt-auto flex flex-col gap-2">
          {line && <p data-testid="make-line" className="text-sm opacity-70">{line}</p>}
          <button
            type="button"
            disabled={button.disabled}
            onClick={() => p.onMake(p.again ? { clips: true, cuts: [], stills: false } : choice)}
            className="rounded-xl bg-accent px-5 py-3 font-semibold text-ground disabled:opacity-40"
          >
            {button.label}
          </button>
        </div>
      </section>
    </div>
  );
}
