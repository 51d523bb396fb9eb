// The Post screen's carousel: the shown row in the middle, playing its made file, with the
// rows beside it smaller on each side as the width allows; a wheel turn steps one row.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { assetUrl } from "../../core/files";
import { shortName, sharedWords } from "../../stores/postRules";
import { VideoPlayer } from "../../widgets/player/VideoPlayer";
import { COVER_FALLBACK_S } from "./composer";
import { itemSize, sideRows, SIDE_SCALES, type PostRow } from "./postScreen";
import { RowThumb } from "./RowThumb";
import type { ShownRow } from "./usePostRows";

const CAROUSEL_HEIGHT = 400;
const WHEEL_STEP_MS = 180;

export interface PostCarouselProps {
  rows: ShownRow[];
  selected: number;
  onSelect: (index: number) => void;
  onStep: (by: number) => void;
  aspectOf: (row: PostRow) => number;
  onAspect: (row: string, aspect: number) => void;
  /** Clips show their title over the picture. */
  hook: boolean;
  press: (row: ShownRow) => (e: ReactPointerEvent) => void;
  clicked: (run: () => void) => () => void;
}

export function PostCarousel({ rows, selected, onSelect, onStep, aspectOf, onAspect, hook, press, clicked }: PostCarouselProps) {
  const frame = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(1000);
  const lastWheel = useRef(0);
  useEffect(() => {
    const el = frame.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(() => setWidth(el.clientWidth));
    watch.observe(el);
    setWidth(el.clientWidth);
    return () => watch.disconnect();
  }, []);

  const current = rows[selected];
  const perSide = current ? sideRows(aspectOf(current), width) : 0;
  const shown = rows.map((r, i) => ({ r, i, d: i - selected })).filter(({ d }) => Math.abs(d) <= perSide);
  return (
    <div
      ref={frame}
      data-testid="post-carousel"
      className="flex items-center justify-center gap-3 overflow-hidden"
      style={{ height: CAROUSEL_HEIGHT }}
      onWheel={(e) => {
        const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
        if (Math.abs(delta) < 4 || Date.now() - lastWheel.current < WHEEL_STEP_MS) return;
        lastWheel.current = Date.now();
        onStep(delta > 0 ? 1 : -1);
      }}
    >
      {shown.map(({ r, i, d }) => {
        const scale = d === 0 ? 1 : SIDE_SCALES[Math.abs(d) - 1];
        const size = itemSize(scale, aspectOf(r), width, CAROUSEL_HEIGHT, perSide);
        const src = r.clip.madePath ? assetUrl(r.clip.madePath, r.clip.madeAt) : undefined;
        if (d === 0)
          return (
            <div key={r.row} data-row={r.row} data-selected className="flex shrink-0 flex-col gap-1" style={{ width: size.width }}>
              <div className="overflow-hidden rounded-xl bg-black" style={{ height: size.height - 40 }}>
                {src ? <VideoPlayer key={src} src={`${src}#t=0.1`} seekKeys={false} onAspect={(a) => onAspect(r.row, a)} className="h-full w-full" /> : <RowThumb row={r} />}
              </div>
              <p className="truncate text-xs font-semibold">{r.post.to.length ? r.post.to.map(shortName).join(" · ") : "Nowhere picked yet"}</p>
              <p className="truncate text-xs opacity-70">{sharedWords(r.post, r.caption)}</p>
            </div>
          );
        const cover = typeof r.post.coverS === "number" ? r.post.coverS : COVER_FALLBACK_S;
        const titled = hook && !r.isCut && !!r.clip.title && !!r.clip.poster;
        return (
          <button
            key={r.row}
            type="button"
            data-row={r.row}
            aria-label={`${r.isCut ? "Highlight" : "Clip"}: ${r.name}`}
            onClick={clicked(() => onSelect(i))}
            onPointerDown={press(r)}
            className="relative shrink-0 overflow-hidden rounded-xl bg-black"
            style={{ width: size.width, height: size.height, opacity: r.post.skip ? 0.22 : 0.55 }}
          >
            {titled || !src ? (
              <>
                <RowThumb row={r} />
                {titled && <span className="absolute inset-x-0 top-2 px-2 text-center text-xs font-bold text-white">{r.clip.title}</span>}
              </>
            ) : (
              <video src={`${src}#t=${cover}`} muted preload="metadata" className="h-full w-full object-cover" />
            )}
          </button>
        );
      })}
    </div>
  );
}
