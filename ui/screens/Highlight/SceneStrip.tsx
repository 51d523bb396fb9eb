// The highlight's scenes in a row, each as wide as its share of the highlight. A row of more
// scenes than fit scrolls, and draws only the scenes in view (with a few either side) and the
// chosen one, which is brought into view when it changes.
import { memo, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useWidth } from "../../core/windowed";
import type { Scene } from "./highlightEditor";
import { drawnScenes, stripLayout } from "./sceneStrip";

interface SceneStripProps {
  kept: Scene[];
  chosen: string | null;
  over: boolean;
  select: (key: string) => void;
}

/** The row's padding on each side, in pixels (p-1). */
const PAD = 4;
/** Pixels drawn beyond each end of the view, so that a scroll shows scenes at once. */
const OVERSCAN = 240;

export const SceneStrip = memo(function SceneStrip({ kept, chosen, over, select }: SceneStripProps) {
  const row = useRef<HTMLDivElement>(null);
  const inner = Math.max(0, useWidth(row) - 2 * PAD);
  const [scrolled, setScrolled] = useState(0);
  // Where the row is scrolled to as last told by its scroll events, so that choosing a scene
  // already in view reads nothing of the page's layout.
  const scrolledAt = useRef(0);
  const layout = useMemo(() => stripLayout(kept.map((s) => s.endS - s.startS), inner), [kept, inner]);
  const at = kept.findIndex((s) => s.key === chosen);
  useLayoutEffect(() => {
    const el = row.current;
    if (!el || at < 0 || !inner) return;
    const left = layout.xs[at];
    const right = left + layout.widths[at];
    if (left >= scrolledAt.current && right <= scrolledAt.current + inner) return;
    el.scrollLeft = Math.max(0, left - inner / 3);
    scrolledAt.current = el.scrollLeft;
  }, [at, layout, inner]);
  const drawn = drawnScenes(layout, scrolled - OVERSCAN, scrolled + inner + OVERSCAN, at, inner > 0);
  return (
    <div
      ref={row}
      data-testid="scene-row"
      onScroll={(e) => {
        scrolledAt.current = e.currentTarget.scrollLeft;
        setScrolled(scrolledAt.current);
      }}
      className={`h-12 min-w-0 flex-1 overflow-x-auto overflow-y-hidden rounded-lg p-1 ${over ? "bg-[#ff8a7a]/30" : "bg-line"}`}
    >
      <div className="relative h-full" style={{ width: layout.total || undefined }}>
        {drawn.map((i) => {
          const s = kept[i];
          return (
            <button
              key={s.key}
              type="button"
              data-scene={s.key}
              aria-pressed={i === at}
              title={`Scene ${i + 1}: ${s.title}`}
              onClick={() => select(s.key)}
              className={`absolute inset-y-0 truncate rounded px-2 text-left text-xs ${i === at ? "bg-accent text-ground" : "bg-ground"} ${s.mine ? "border-2 border-dashed border-accent" : ""}`}
              style={{ left: layout.xs[i], width: layout.widths[i] }}
            >
              {s.title}
            </button>
          );
        })}
      </div>
    </div>
  );
});
