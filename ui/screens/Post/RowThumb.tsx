// A row's small picture on the Post screen: its poster, else its made file at the cover
// fallback time, else a blank.
import { assetUrl } from "../../core/files";
import { COVER_FALLBACK_S } from "./composer";
import type { ShownRow } from "./usePostRows";

export function RowThumb({ row }: { row: ShownRow }) {
  const { clip } = row;
  if (clip.poster) {
    return <img src={assetUrl(clip.poster)} alt="" draggable={false} className="h-full w-full object-cover" style={{ objectPosition: `${(clip.cx ?? 0.5) * 100}% 50%` }} />;
  }
  if (clip.madePath) {
    return <video src={`${assetUrl(clip.madePath, clip.madeAt)}#t=${COVER_FALLBACK_S}`} muted preload="metadata" draggable={false} className="h-full w-full object-cover" />;
  }
  return <span className="block h-full w-full bg-line" />;
}

/** The day a strip's column stands for: "Today", else the short weekday and the day. */
export const dayName = (offset: number, now: Date) => {
  if (offset === 0) return "Today";
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${d.toLocaleDateString("en-AU", { weekday: "short" })} ${d.getDate()}`;
};
