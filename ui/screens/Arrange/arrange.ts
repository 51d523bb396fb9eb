// The rules of the arrangement: where a dragged row lands, the header and the selection.
import { durationLabel } from "../../core/format";
import { move, totalLength } from "../../core/lists";

export const ROW_PX = 68;

export interface Drag {
  index: number;
  startY: number;
}

/** One pointer move of a drag: the row moves to the target and the start shifts with it. */
export function dragTo<T>(list: T[], drag: Drag, y: number): { list: T[]; drag: Drag } {
  const target = Math.min(list.length - 1, Math.max(0, drag.index + Math.round((y - drag.startY) / ROW_PX)));
  if (target === drag.index) return { list, drag };
  return { list: move(list, drag.index, target), drag: { index: target, startY: drag.startY + (target - drag.index) * ROW_PX } };
}

export function arrangeHeader(videos: { fileHash: string; durationS?: number | null }[]): string {
  const n = videos.length;
  const total = totalLength(videos);
  return `${n} video${n === 1 ? "" : "s"} · ${total > 0 ? durationLabel(total) : "0.0s"}`;
}

export const clampSelection = (selected: number, count: number) => Math.max(0, Math.min(selected, count - 1));

export const refusedLine = (names: string[]) => (names.length ? `Already in the reel, skipped: ${names.join(", ")}` : null);
