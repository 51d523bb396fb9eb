// The highlight editor's side panel: the scene in focus with its edits, and the button that
// opens the look sheet.
import { canShorten, sceneMeta } from "./highlightEditor";
import { lookSummary } from "./highlightLook";
import type { HighlightEditorState } from "./useHighlightEditor";

export function ScenePanel({ h }: { h: HighlightEditorState }) {
  const { scene, canEdit, nudge, edit, remove, sheetOpen, setSheetOpen, look, changed } = h;
  return (
    <aside data-testid="scene-panel" className="flex w-80 shrink-0 flex-col gap-3 rounded-2xl border border-line p-5">
      {scene ? (
        <>
          <p data-testid="scene-meta" className="font-mono text-xs opacity-70">
            {sceneMeta(scene)}
          </p>
          <h2 data-testid="scene-title" className="text-lg font-semibold">
            {scene.title}
          </h2>
          <div className="flex flex-wrap gap-2">
            <button type="button" disabled={!canEdit || !canShorten(scene)} onClick={() => nudge(scene, -1)} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
              −1s
            </button>
            <button type="button" disabled={!canEdit} onClick={() => nudge(scene, 1)} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
              +1s
            </button>
            {!scene.mine && (
              <button type="button" title="Swap it for Tovu's next best moment" disabled={!canEdit} onClick={() => void edit({ kind: "replace", scene })} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
                Replace
              </button>
            )}
            <button type="button" disabled={!canEdit} onClick={() => remove(scene)} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
              Remove
            </button>
          </div>
        </>
      ) : (
        <>
          <h2 className="text-lg font-semibold">Add a scene to start</h2>
          <p className="text-sm opacity-70">Press a + in the row below, or click the whole video.</p>
        </>
      )}
      <button
        type="button"
        data-testid="look-button"
        aria-expanded={sheetOpen}
        onClick={() => setSheetOpen((o) => !o)}
        className="mt-auto rounded-xl border border-line px-4 py-2 text-left"
      >
        <span className="block font-semibold">Captions, shape, logo and music</span>
        <span data-testid="look-summary" className="block text-xs opacity-70">
          {lookSummary(look, changed)}
        </span>
      </button>
    </aside>
  );
}
