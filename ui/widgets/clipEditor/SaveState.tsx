// The clip's save state in the editor: saving, waiting, made (or changed since), with
// Show and the make button.
import { saveLine, type EditorSaveState } from "./clipEditor";

export function SaveState(p: { state: EditorSaveState; saved: string | null; canSave: boolean; busyTitle: string | null; onSave: () => void; onReveal: (path: string) => void }) {
  const line = saveLine(p.state);
  return (
    <div data-testid="save-state" className="flex items-center gap-2 text-sm">
      {line.text && <span className="font-mono text-xs opacity-70">{line.text}</span>}
      {line.show && p.saved && (
        <button type="button" onClick={() => p.onReveal(p.saved!)} className="rounded-full border border-line px-3 py-1">
          Show
        </button>
      )}
      {line.make && (
        <button
          type="button"
          disabled={!p.canSave}
          title={p.canSave ? undefined : p.busyTitle ?? undefined}
          onClick={p.onSave}
          className="rounded-xl bg-accent px-4 py-1.5 font-semibold text-ground disabled:opacity-40"
        >
          {line.make}
        </button>
      )}
    </div>
  );
}
