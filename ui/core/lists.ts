// Ordered lists of videos, as the arrangement and reels use them.

export interface ListedVideo {
  fileHash: string;
  durationS?: number | null;
}

const length = (v: ListedVideo) => (typeof v.durationS === "number" && Number.isFinite(v.durationS) ? v.durationS : 0);

/** Where each video starts in the joined whole. */
export function offsets(videos: ListedVideo[]): number[] {
  const out: number[] = [];
  let at = 0;
  for (const v of videos) {
    out.push(at);
    at += length(v);
  }
  return out;
}

export function totalLength(videos: ListedVideo[]): number {
  return videos.reduce((sum, v) => sum + length(v), 0);
}

const validIndex = (list: unknown[], i: number) => Number.isInteger(i) && i >= 0 && i < list.length;

export function move<T>(list: T[], from: number, to: number): T[] {
  if (!validIndex(list, from)) return list;
  const target = Math.min(Math.max(Math.trunc(to), 0), list.length - 1);
  if (target === from || Number.isNaN(target)) return list;
  const out = list.slice();
  const [item] = out.splice(from, 1);
  out.splice(target, 0, item);
  return out;
}

export function removeAt<T>(list: T[], i: number): T[] {
  if (!validIndex(list, i)) return list;
  return list.filter((_v, k) => k !== i);
}

export function addVideos<T extends ListedVideo>(list: T[], added: T[]): { list: T[]; refused: T[] } {
  const seen = new Set(list.map((v) => v.fileHash));
  const out = list.slice();
  const refused: T[] = [];
  for (const v of added) {
    if (seen.has(v.fileHash)) {
      refused.push(v);
    } else {
      seen.add(v.fileHash);
      out.push(v);
    }
  }
  return { list: out, refused };
}
