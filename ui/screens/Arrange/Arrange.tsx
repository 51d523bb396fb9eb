// Putting several videos in order before they open as one reel, as a place of its own or
// inside Set up.
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { timecode } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { scrollBehaviour } from "../../core/motion";
import { move, offsets, removeAt } from "../../core/lists";
import { useAppStores } from "../../stores/appStores";
import { StripThumbnail } from "../../widgets/StripThumbnail";
import { arrangeHeader, clampSelection, dragTo, refusedLine, ROW_PX, type Drag } from "./arrange";

export function Arrange({ inline = false, onDone }: { inline?: boolean; onDone?: () => void }) {
  const stores = useAppStores();
  const { reelClips, reelDraft, refused, readingClips } = useStore(stores.places);
  // Inside Set up the videos shown are the draft's, until "Use this order".
  const clips = (inline ? reelDraft ?? reelClips : reelClips) ?? [];
  const [selected, setSelected] = useState(0);
  const drag = useRef<Drag | null>(null);
  const starts = offsets(clips);
  // Inside Set up it opens below the sentence, which fills the window: it comes into view.
  const shown = useRef<HTMLElement>(null);
  useEffect(() => {
    if (inline) shown.current?.scrollIntoView?.({ behavior: scrollBehaviour(), block: "nearest" });
  }, [inline]);
  /** A row's button acts on its video only: the press does not also select the row. */
  const only = (run: () => void) => (e: MouseEvent<HTMLButtonElement>) => {
    e.stopPropagation();
    run();
  };

  useEffect(() => setSelected((s) => clampSelection(s, clips.length)), [clips.length]);
  const moveTo = (from: number, to: number) => {
    const next = move(clips, from, to);
    if (next === clips) return;
    stores.places.reorder(next);
    setSelected(Math.min(Math.max(0, to), clips.length - 1));
  };
  useShortcuts(
    "Arrange",
    clips.length > 1
      ? [
          { key: "arrowup", does: "move the selected video earlier", run: () => moveTo(selected, selected - 1) },
          { key: "arrowdown", does: "move the selected video later", run: () => moveTo(selected, selected + 1) },
        ]
      : [],
  );
  const disabled = readingClips || clips.length === 0;
  const open = () => {
    onDone?.();
    void stores.places.openReel(clips);
  };

  return (
    <section ref={shown} data-screen={inline ? undefined : "arrange"} data-widget="arrange" className="mx-auto flex max-w-4xl flex-col gap-4 p-10">
      {!inline && (
        <div className="flex items-center gap-4">
          <button type="button" onClick={stores.places.enterLibrary} className="text-sm underline">
            ← Library
          </button>
          <h2 className="font-display text-4xl uppercase">Arrange</h2>
        </div>
      )}
      <p data-testid="arrange-header" className="font-mono text-sm">{arrangeHeader(clips)}</p>
      {refusedLine(refused) && <p className="text-sm">{refusedLine(refused)}</p>}
      <ol className="flex flex-col">
        {clips.map((clip, i) => (
          <li
            key={clip.fileHash}
            onClick={() => setSelected(i)}
            aria-selected={i === selected}
            className={`flex items-center gap-3 border-b border-line px-2 ${i === selected ? "bg-accent/10" : ""}`}
            style={{ height: ROW_PX }}
          >
            <span
              className="cursor-grab select-none"
              aria-hidden="true"
              onPointerDown={(e) => {
                e.currentTarget.setPointerCapture?.(e.pointerId);
                drag.current = { index: i, startY: e.clientY };
              }}
              onPointerMove={(e) => {
                if (!drag.current) return;
                const step = dragTo(clips, drag.current, e.clientY);
                drag.current = step.drag;
                if (step.list !== clips) {
                  stores.places.reorder(step.list);
                  setSelected(step.drag.index);
                }
              }}
              onPointerUp={() => (drag.current = null)}
              onPointerCancel={() => (drag.current = null)}
            >
              ⠿
            </span>
            <span className="w-6 font-mono text-sm">{i + 1}</span>
            <StripThumbnail strip={clip.strip} stripPath={clip.stripPath} durationS={clip.durationS} width={88} height={50} />
            <span className="flex-1 truncate" title={clip.path}>{clip.name}</span>
            <span className="font-mono text-xs">{timecode(clip.durationS)}</span>
            <span className="font-mono text-xs opacity-70">{timecode(starts[i])}</span>
            <button type="button" title="Move earlier" aria-label="Move earlier" onClick={only(() => moveTo(i, i - 1))}>↑</button>
            <button type="button" title="Move later" aria-label="Move later" onClick={only(() => moveTo(i, i + 1))}>↓</button>
            <button type="button" title="Remove from the reel" aria-label="Remove from the reel" onClick={only(() => stores.places.reorder(removeAt(clips, i)))}>✕</button>
          </li>
        ))}
      </ol>
      <div className="flex flex-wrap items-center gap-3">
        <button type="button" onClick={() => void stores.places.addToArrangement()} className="rounded-full border border-line px-4 py-2">
          Add more videos
        </button>
        {inline && onDone && (
          <button type="button" onClick={onDone} className="rounded-full border border-line px-4 py-2">
            Cancel
          </button>
        )}
        {readingClips && <span className="text-sm">Reading…</span>}
        <span className="flex-1" />
        {!inline && (
          <button type="button" disabled={disabled} onClick={() => void stores.places.separate(clips)} className="rounded-full border border-line px-4 py-2 disabled:opacity-40">
            Keep them separate
          </button>
        )}
        <button type="button" disabled={disabled} onClick={open} className="rounded-full bg-accent px-5 py-2 font-semibold text-white disabled:opacity-40">
          {inline ? "Use this order" : "Open this reel"}
        </button>
      </div>
    </section>
  );
}
