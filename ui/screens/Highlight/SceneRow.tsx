// The highlight's scenes in a row, the panel that adds one back, and the whole video below
// with Make.
import { timecode } from "../../core/format";
import { useMemo, useRef } from "react";
import { WholeVideoTimeline, type TimelineBlock } from "../../widgets/review/WholeVideoTimeline";
import { SceneStrip } from "./SceneStrip";
import { clickStretch, dragStretch, lengthLine, setAsideLine } from "./highlightEditor";
import type { HighlightEditorState } from "./useHighlightEditor";

export function SceneRow({ h }: { h: HighlightEditorState }) {
  const { kept, aside, scene, select, canEdit, adding, setAdding, edit, add, lengthS, media, scrubAt, lookAt, runningHere, button, make, stores, total, results } = h;
  const length = lengthLine(total, results!.askedSeconds);
  // The blocks are made again only when the scenes change, not when another is chosen nor on
  // each move of a look through the video; a block's press brings back a scene with the latest edit.
  const latestEdit = useRef(edit);
  latestEdit.current = edit;
  const blocks = useMemo<TimelineBlock[]>(
    () =>
      [...kept, ...aside].map((s) => ({
        key: s.key,
        start: s.startS,
        end: s.endS,
        decision: s.kept ? "kept" : "dropped",
        title: `${s.title}, at ${timecode(s.startS)}`,
        select: () => (s.kept ? select(s.key) : void latestEdit.current({ kind: "restore", scene: s })),
      })),
    [kept, aside, select],
  );
  return (
  <div className="flex flex-col gap-2 px-10">
    <div className="flex items-center gap-3 font-mono text-xs">
      <span title="The scenes play in the order they were filmed" className="opacity-70">
        The highlight
      </span>
      <span data-testid="highlight-length" className={length.over ? "text-[#ff8a7a]" : "opacity-70"}>
        {length.text}
      </span>
    </div>
    <div className="flex items-stretch gap-1">
      <SceneStrip kept={kept} chosen={scene?.key ?? null} over={length.over} select={select} />
      <button type="button" aria-label="Add a scene" title="Add a scene" disabled={!canEdit} onClick={() => setAdding((a) => !a)} className="w-12 rounded-lg border border-line text-xl disabled:opacity-40">
        +
      </button>
    </div>
    {adding && (
      <div data-testid="add-panel" className="flex flex-col gap-2 rounded-xl border border-line p-3">
        {aside.length ? (
          <div className="flex flex-wrap gap-2">
            {aside.map((s) => (
              <button key={s.key} type="button" disabled={!canEdit} onClick={() => {
                setAdding(false);
                void edit({ kind: "restore", scene: s });
              }} className="flex flex-col rounded-lg border border-line px-3 py-1 text-left text-sm">
                <span className="font-semibold">{s.title}</span>
                <span className="font-mono text-xs opacity-70">{setAsideLine(s)}</span>
              </button>
            ))}
          </div>
        ) : (
          <p className="text-sm opacity-70">Every moment Tovu found is in the highlight. Click the whole video below to add one of your own.</p>
        )}
        <button type="button" onClick={() => setAdding(false)} className="self-start rounded-full border border-line px-3 py-0.5 text-sm">
          Cancel
        </button>
      </div>
    )}
    <WholeVideoTimeline
      lengthS={lengthS}
      peaks={media?.peaks ?? null}
      waiting={!media?.peaks?.length && !media?.ready}
      note="Green is in the highlight · drag to add a stretch · right-drag to look through"
      blocks={blocks}
      chosen={scene?.key ?? null}
      add={canEdit ? (t) => add(clickStretch(t, lengthS)) : undefined}
      addRange={canEdit ? (a, b) => add(dragStretch(a, b, lengthS)) : undefined}
      scrub={lookAt}
      scrubAt={scrubAt}
      make={runningHere ? null : { label: button.label, sub: button.sub, title: button.title, disabled: button.disabled, run: button.goes === "made" ? () => stores.places.showFace("results") : () => void make() }}
    />
  </div>
  );
}
