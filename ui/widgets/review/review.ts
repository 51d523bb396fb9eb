// The rules of the clip review widgets: clip keys and the dropped set of a video, the score
// badge, the carousel's geometry, and the whole-video timeline's bars and pointer.
import { STORED } from "../../core/storageKeys";
import { readJson, writeJson } from "../../core/storage";
import { foundStartOf } from "../../stores/clips";
import { STRIP_BARS, stripBars, type Peaks } from "../progress/progress";

type KeyedClip = Parameters<typeof foundStartOf>[0];

/** A clip keeps the key of where it was found, however it was trimmed since. */
export const clipKey = (clip: KeyedClip): string => String(foundStartOf(clip));

export const droppedKey = (fileHash: string) => `${STORED.dropped.key}${fileHash}`;

export function readDropped(fileHash: string): string[] {
  const value = readJson(droppedKey(fileHash));
  return Array.isArray(value) ? value.filter((k): k is string => typeof k === "string") : [];
}

const droppedFollowers = new Set<() => void>();

/** Hears every change of a video's dropped marks, whoever made it (an Undo that answers after its screen was left among them). */
export function followDropped(listener: () => void): () => void {
  droppedFollowers.add(listener);
  return () => void droppedFollowers.delete(listener);
}

/** Adds or removes one key and writes the list back; gives the new list. */
export function writeDropped(fileHash: string, key: string, dropped: boolean): string[] {
  const list = readDropped(fileHash).filter((k) => k !== key);
  if (dropped) list.push(key);
  writeJson(droppedKey(fileHash), list);
  for (const follower of Array.from(droppedFollowers)) follower();
  return list;
}

export type Decision = "kept" | "dropped" | null;

export function decisionOf(clip: KeyedClip & { kept?: unknown }, dropped: readonly string[]): Decision {
  if (clip.kept === true) return "kept";
  return dropped.includes(clipKey(clip)) ? "dropped" : null;
}

export function scoreColour(score: number): string {
  if (score >= 0.7) return "#7ec487";
  if (score >= 0.5) return "#f2d14b";
  return "#ff8a7a";
}

export function scoreWord(score: number): string {
  if (score >= 0.7) return "Strong";
  if (score >= 0.5) return "Good";
  return "Weaker";
}

export const scoreShown = (score: number) => Math.round(score * 100);

/** How many neighbours the carousel shows on each side of the clip in focus. */
export function neighboursShown(width: number, aspect: number): number {
  const n = width > 2300 ? 4 : width > 1500 ? 3 : width > 950 ? 2 : width > 640 ? 1 : 0;
  return Math.max(0, aspect > 1.2 ? n - 1 : n);
}

export const TILE_WEIGHTS = [1, 0.74, 0.58, 0.46, 0.38];

/** The size of the tile at distance d from the centre, in a container of w × h. */
export function tileSize(d: number, neighbours: number, w: number, h: number, aspect: number): { width: number; height: number } {
  const ratio = 1 + 2 * TILE_WEIGHTS.slice(1, neighbours + 1).reduce((s, x) => s + x, 0);
  const weight = TILE_WEIGHTS[Math.min(d, TILE_WEIGHTS.length - 1)];
  const height = Math.round(Math.max(40, Math.min(weight * h - 8, (0.88 * w * weight) / ratio / aspect)));
  return { height, width: Math.round(height * aspect) };
}

/** The horizontal position of a followed poster, as a CSS percentage. */
export function posterPosition(cx: number | null | undefined, aspect: number): number {
  if (aspect >= 16 / 9) return 50;
  const k = Math.min(1, aspect / (16 / 9));
  if (k >= 1) return 50;
  const centre = typeof cx === "number" ? cx : 0.5;
  return Math.min(100, Math.max(0, ((centre - k / 2) / (1 - k)) * 100));
}

/** A side tile's label: its position and its title or the start of what is said. */
export function tileLabel(position: number, title: string | null | undefined, said: string | null | undefined): string {
  return `Clip ${position}: ${title || (said ?? "").slice(0, 60)}`;
}

export const WHEEL_MIN = 4;
export const WHEEL_EVERY_MS = 180;
export const TIME_EVERY_MS = 80;

/** The step a wheel movement asks for: +1, -1 or 0 when too small. */
export function wheelStep(dx: number, dy: number): 1 | -1 | 0 {
  const d = Math.abs(dx) > Math.abs(dy) ? dx : dy;
  if (Math.abs(d) < WHEEL_MIN) return 0;
  return d > 0 ? 1 : -1;
}

export const TIMELINE_BARS = STRIP_BARS;

/** The timeline's bar heights (0..1): the loudness, a waiting placeholder or flat bars. */
export function timelineBars(peaks: Peaks | null | undefined, waiting: boolean): number[] {
  if ((peaks && peaks.length) || waiting) return stripBars(peaks);
  return new Array<number>(TIMELINE_BARS).fill(0.12);
}

/** The video time under a pointer at x over a timeline that starts at left and is width wide. */
export function pointerTime(x: number, left: number, width: number, lengthS: number): number {
  const f = width > 0 ? Math.min(1, Math.max(0, (x - left) / width)) : 0;
  return f * Math.max(1, lengthS);
}

export const RANGE_MOVE_PX = 5;

/** What a left-button press and release on the bars adds. */
export function pressAdds(startS: number, endS: number, ranged: boolean): { at: number } | { from: number; to: number } {
  if (!ranged) return { at: endS };
  const from = Math.min(startS, endS);
  const to = Math.max(startS, endS);
  return to - from < 1 ? { at: from } : { from, to };
}

/** For each timeline bar, whether its middle lies inside one of the spans; each span looks only at the bars under it. */
export function litBars(lengthS: number, spans: readonly { start: number; end: number }[]): boolean[] {
  const length = Math.max(1, lengthS);
  const lit = new Array<boolean>(TIMELINE_BARS).fill(false);
  const middle = (z: number) => ((z + 0.5) / TIMELINE_BARS) * length;
  for (const s of spans) {
    const from = Math.max(0, Math.floor((s.start / length) * TIMELINE_BARS) - 1);
    const to = Math.min(TIMELINE_BARS - 1, Math.ceil((s.end / length) * TIMELINE_BARS) + 1);
    for (let z = from; z <= to; z++) if (middle(z) >= s.start && middle(z) <= s.end) lit[z] = true;
  }
  return lit;
}
