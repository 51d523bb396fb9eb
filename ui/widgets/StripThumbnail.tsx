// A video's frame strip in a small box, scrubbed under the pointer.
import { useState } from "react";
import { assetUrl } from "../core/files";
import { fitTile, frameStyle, type FrameStrip } from "../core/frames";

export interface StripThumbnailProps {
  strip: FrameStrip | null;
  stripPath: string | null;
  durationS: number;
  height: number;
  width: number;
  empty?: "sweep" | "stripes";
}

/** Where the marker stands: the pointer's place, kept 10 px from the top and bottom. */
export const markerY = (y: number, height: number) => Math.min(Math.max(10, y), Math.max(10, height - 10));

export function StripThumbnail({ strip, stripPath, durationS, height, width, empty = "sweep" }: StripThumbnailProps) {
  const [hover, setHover] = useState<{ x: number; y: number } | null>(null);
  if (!strip || !stripPath) {
    return (
      <span
        data-widget="strip-thumbnail"
        data-empty={empty}
        className={`block rounded ${empty === "stripes" ? "bg-[repeating-linear-gradient(45deg,var(--line)_0_6px,transparent_6px_12px)]" : "animate-pulse bg-line"}`}
        style={{ width, height }}
      />
    );
  }
  const box = fitTile(strip, width, height);
  const t = (hover ? hover.x / Math.max(1, box.width) : 0.1) * durationS;
  return (
    <span className="flex items-center justify-center" style={{ width, height }}>
      <span
        data-widget="strip-thumbnail"
        className="relative block cursor-none overflow-hidden rounded"
        style={{ width: box.width, height: box.height, ...frameStyle(strip, assetUrl(stripPath), t) }}
        onPointerMove={(e) => {
          if (!box.width || !box.height) return;
          const r = e.currentTarget.getBoundingClientRect();
          setHover({ x: e.clientX - r.left, y: e.clientY - r.top });
        }}
        onPointerLeave={() => setHover(null)}
      >
        {hover && (
          <span className="pointer-events-none absolute flex -translate-x-1/2 -translate-y-1/2 items-center gap-0.5" style={{ left: hover.x, top: markerY(hover.y, box.height) }}>
            <span className="h-2 w-px animate-pulse bg-white" />
            <span className="h-5 w-0.5 bg-white" />
            <span className="h-2 w-px animate-pulse bg-white [animation-delay:800ms]" />
          </span>
        )}
      </span>
    </span>
  );
}
