// The rules of the viewer of made items: what an item is, its neighbours in a list, the
// stills it pages through, its first aspect, and the texts of its details.
import type { Results } from "../../commands/library";
import type { CutRow } from "../../commands/library";
import { tileAspect, type FrameStrip } from "../../core/frames";
import { dayLabel } from "../../core/format";
import { TARGETS } from "../../stores/postRules";

export type ViewerKind = "Cut" | "Clip" | "Stills";

/** What was posted of a clip or highlight, and when it is planned to go. */
export interface PostPlanLike {
  to?: string[] | null;
  when?: string | null;
  posted?: Record<string, unknown> | null;
  [key: string]: unknown;
}

/** One made item, built by the screen that opens the viewer. */
export interface ViewerItem {
  key: string;
  kind: ViewerKind;
  name: string;
  fileHash: string;
  /** The highlight's record (run id, strip, paths), for highlights and stills. */
  cut: (Partial<Omit<CutRow, "strip">> & { runId: number; strip?: FrameStrip | null }) | null;
  /** The file to play, or null for stills. */
  video: string | null;
  /** The made time in ms; the address version of the file. */
  version: number | null;
  poster: string | null;
  missing: boolean;
  /** The path "Show in folder" reveals. */
  reveal: string | null;
  post: PostPlanLike | null;
  length: string;
  at: string | number | null;
  project: string | null;
  from: string;
  /** Its project was deleted. */
  forgotten: boolean;
  canPost: boolean;
}

/** The post targets in their fixed order: key, full name and short name. */
export const POST_TARGETS: { key: string; name: string; short: string }[] = TARGETS;

const targetName = (key: string) => POST_TARGETS.find((t) => t.key === key)?.name ?? key;


/** The posted targets of a plan in the order they were posted: key and time. */
export function postedTargets(plan: PostPlanLike | null | undefined): { key: string; at: Date }[] {
  const posted = plan?.posted;
  if (!posted || typeof posted !== "object") return [];
  return Object.entries(posted)
    .map(([key, at]) => ({ key, at: new Date(typeof at === "string" || typeof at === "number" ? at : NaN) }))
    .filter((p) => !Number.isNaN(p.at.getTime()))
    .sort((a, b) => a.at.getTime() - b.at.getTime());
}

/** The planned time of a plan when it lies ahead, else null. */
export function plannedAhead(plan: PostPlanLike | null | undefined, now: Date): Date | null {
  if (!plan?.when) return null;
  const when = new Date(plan.when);
  return !Number.isNaN(when.getTime()) && when.getTime() > now.getTime() ? when : null;
}

/** Hour and two-digit minute, as the window shows times. */
export function clockTime(date: Date): string {
  return date.toLocaleTimeString("en-AU", { hour: "numeric", minute: "2-digit" });
}

/** Short weekday, day and short month without a comma, then ", " and the time. */
export function plannedTime(date: Date): string {
  const day = date.toLocaleDateString("en-AU", { weekday: "short", day: "numeric", month: "short" }).replace(/,/g, "");
  return `${day}, ${clockTime(date)}`;
}

/** The "Made" line: the day in words and the time. */
export function madeLine(at: string | number | null, now: Date = new Date()): string {
  const date = at === null || at === "" ? null : new Date(at);
  if (!date || Number.isNaN(date.getTime())) return dayLabel(null, now);
  return `${dayLabel(date, now)}, ${clockTime(date)}`;
}

/** The "Posted" line of a video, or null when nothing was posted or planned ahead. */
export function postedLine(plan: PostPlanLike | null | undefined, now: Date = new Date()): string | null {
  const posted = postedTargets(plan);
  if (posted.length) return posted.map((p) => `${targetName(p.key)}, ${dayLabel(p.at, now)}`).join(" · ");
  const planned = plannedAhead(plan, now);
  return planned ? `Scheduled ${plannedTime(planned)}` : null;
}

/** The viewer's accessible name. */
export const viewerLabel = (item: Pick<ViewerItem, "kind" | "name">) => `${item.kind === "Stills" ? "Set of stills" : item.kind}: ${item.name}`;

/** The aspect a video starts with, before its own is known. */
export function firstAspect(item: Pick<ViewerItem, "kind" | "cut">): number {
  if (item.kind === "Clip") return 9 / 16;
  if (item.kind === "Cut" && item.cut?.strip) return tileAspect(item.cut.strip);
  return 16 / 9;
}

/** What the viewer reads of a still of the `results` answer. */
export type StillRecord = Pick<Results["stills"][number], "path" | "kept" | "time">;

export interface ShownStill {
  path: string;
  time: number;
}

/** The stills a run kept (not marked unkept) that have a file, in time order. */
export function keptStills(stills: readonly StillRecord[] | null | undefined): ShownStill[] {
  return (stills ?? [])
    .flatMap(({ path, kept, time }) => (kept !== false && path ? [{ path, time }] : []))
    .sort((a, b) => a.time - b.time);
}

export interface Neighbours {
  before: (() => void) | null;
  after: (() => void) | null;
}

/** Functions that open the items beside the one with this key; none at the ends or outside the list. */
export function neighboursOf<T extends { key: string }>(list: T[], key: string, open: (item: T) => void): Neighbours {
  const at = list.findIndex((i) => i.key === key);
  if (at < 0) return { before: null, after: null };
  const before = list[at - 1];
  const after = list[at + 1];
  return { before: before ? () => open(before) : null, after: after ? () => open(after) : null };
}

/** What a step left or right does: move within the stills, open a neighbour, or nothing. */
export function stepOf(direction: -1 | 1, still: number, count: number, neighbours: Neighbours): { still: number } | (() => void) | null {
  const next = still + direction;
  if (count > 0 && next >= 0 && next < count) return { still: next };
  return (direction < 0 ? neighbours.before : neighbours.after) ?? null;
}

/** The elements Tab moves between inside the overlay. */
export const FOCUSABLE = 'button:not([disabled]), video[controls], a[href], input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Where Tab (or Shift+Tab) moves the focus among `count` elements, wrapping at the ends. */
export function cycledFocus(current: number, count: number, backwards: boolean): number {
  if (count <= 0) return -1;
  if (current < 0) return backwards ? count - 1 : 0;
  return (current + (backwards ? -1 : 1) + count) % count;
}
