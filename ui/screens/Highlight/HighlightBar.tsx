// The head of the highlight editor: the heading, Undo, "Only my moments", and the status
// of the last make or edit.
import { undoKeyLabel } from "../../core/shortcuts";
import { heading, inHighlight, onlyMineOffered } from "./highlightEditor";
import type { HighlightEditorState } from "./useHighlightEditor";

export function HighlightBar({ h, status }: { h: HighlightEditorState; status: string | null }) {
  const { kept, undo, undoState, canEdit, runUndo, edit, runningHere, setError, dismissLoadError, runError, stores } = h;
  const newest = undo.newest();
  return (
    <>
    <div className="flex items-center gap-4 px-10">
      <h1 data-testid="highlight-heading" className="font-display text-4xl">
        {heading(kept.length)}
      </h1>
      {newest && (
        <button type="button" data-testid="undo" title={undoKeyLabel()} disabled={!canEdit || undoState.waiting} onClick={() => void runUndo()} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
          Undo {newest.label}
        </button>
      )}
      {undoState.running && <span className="text-xs opacity-60">…</span>}
      {onlyMineOffered(kept) && (
        <button type="button" disabled={!canEdit} onClick={() => void edit((now) => ({ kind: "onlyMine", scenes: inHighlight(now) }))} className="rounded-full border border-line px-3 py-1 text-sm">
          Only my moments
        </button>
      )}
    </div>
    {status && (
      <p data-testid="highlight-status" role={runningHere ? undefined : "alert"} className={`flex items-center gap-3 px-10 text-sm ${runningHere ? "opacity-70" : "text-red-500"}`}>
        {status}
        {!runningHere && (
          <button
            type="button"
            onClick={() => {
              setError(null);
              dismissLoadError();
              if (runError) stores.run.reset();
            }}
            className="rounded-full border border-line px-3 py-0.5"
          >
            Dismiss
          </button>
        )}
      </p>
    )}
    </>
  );
}
