// What the Post screen shows of one video's postable rows: their order, status and what can
// go out now, the footer of the post button, the week strip's planning and the carousel.
import type { EnqueueRequest, Outcome } from "../../stores/postingQueue";
import { isConnected, overLimit, targetOf, wordsFor, type Connection, type PostPlan, type PostSubject } from "../../stores/postRules";

export interface RowClip {
  startS: number;
  endS: number;
  title: string | null;
  /** The made file, or null while the clip is not made. */
  madePath: string | null;
  kept: boolean;
  /** When the made file was written, the version of its address. */
  madeAt?: string | number | null;
  said?: string | null;
  kind?: string | null;
  poster?: string | null;
  /** Where the poster is centred across, 0..1. */
  cx?: number;
}

export interface PostRow {
  row: string;
  target: PostSubject;
  clip: RowClip;
  post: PostPlan;
  isCut: boolean;
  /** Position in the video's clip list from 1; 0 for a highlight. */
  rank: number;
}

/** Highlights first as given (newest first), then planned clips by time text, then the rest by rank. */
export function orderRows<R extends PostRow>(cuts: R[], clips: R[]): R[] {
  const planned = clips.filter((r) => r.post.when).sort((a, b) => (a.post.when! < b.post.when! ? -1 : a.post.when! > b.post.when! ? 1 : 0));
  const rest = clips.filter((r) => !r.post.when).sort((a, b) => a.rank - b.rank);
  return [...cuts, ...planned, ...rest];
}

export const activeRows = <R extends PostRow>(rows: R[]): R[] => rows.filter((r) => !r.post.skip);

const timeOf = (when: string | null | undefined): number | null => {
  if (!when) return null;
  const t = Date.parse(when);
  return Number.isNaN(t) ? null : t;
};

export const plannedLater = (row: PostRow, nowMs: number): boolean => (timeOf(row.post.when) ?? -Infinity) > nowMs;

export interface PostContext {
  connections: Connection[];
  outcomeOf: (row: string, key: string) => Outcome;
  /** The automatic caption of a row, the fallback of its words. */
  captionOf: (row: PostRow) => string;
  nowMs: number;
}

/** The targets a row could go to now. */
export function postableTargets(row: PostRow, ctx: PostContext): string[] {
  if (!row.clip.madePath || row.post.skip || plannedLater(row, ctx.nowMs)) return [];
  const connected = new Set(ctx.connections.filter((c) => isConnected(c, ctx.nowMs)).map((c) => c.platform));
  const fallback = ctx.captionOf(row);
  return row.post.to.filter((key) => {
    const target = targetOf(key);
    if (!target?.platform || !connected.has(target.platform) || row.post.posted[key]) return false;
    const o = ctx.outcomeOf(row.row, key);
    if (o.sent || o.posted || o.url || o.queued || o.progress !== null) return false;
    return !overLimit(key, wordsFor(row.post, key, fallback));
  });
}

export function rowStatus(row: PostRow, plannedText: (when: string) => string): string {
  if (row.post.skip) return "Left out";
  const n = row.post.to.length;
  const k = row.post.to.filter((key) => row.post.posted[key]).length;
  if (k > 0 && k >= n) return "Posted";
  if (k > 0) return `Posted to ${k} of ${n}`;
  if (row.clip.madePath && timeOf(row.post.when) !== null) return plannedText(row.post.when!);
  return row.clip.madePath ? "Ready" : "Not made yet";
}

export interface Footer {
  note: string;
  button: string;
  enabled: boolean;
  count: number;
}

const postLabel = (n: number) => `Post ${n} ${n === 1 ? "clip" : "clips"}`;

/** The note and post button under the composer. */
export function footer(rows: PostRow[], ctx: PostContext, posting: boolean): Footer {
  if (posting) return { note: "You can leave this screen", button: "Posting…", enabled: false, count: 0 };
  const active = activeRows(rows);
  const ready = active.filter((r) => postableTargets(r, ctx).length > 0);
  const later = active.filter((r) => plannedLater(r, ctx.nowMs)).length;
  const n = ready.length;
  if (n === 0) {
    const off = (note: string) => ({ note, button: postLabel(0), enabled: false, count: 0 });
    if (active.length === 0) return off("Everything is left out");
    if (active.every((r) => r.post.to.length > 0 && r.post.to.every((k) => r.post.posted[k]))) return off("All posted");
    if (active.every((r) => plannedLater(r, ctx.nowMs))) return off("All planned for later");
    return off("Nothing can post yet. Check Where, or connect a platform.");
  }
  let note = n === active.length ? (n === 1 ? "Goes now" : `All ${n} go now`) : `${n} of ${active.length} go now`;
  if (later > 0) note += ` · ${later} planned for later`;
  return { note, button: postLabel(n), enabled: true, count: n };
}

export function summaryHeadline(rows: PostRow[], anyInFlight: boolean): string {
  const active = activeRows(rows);
  if (active.length > 0 && active.every((r) => Object.keys(r.post.posted).length > 0)) return "Posted";
  if (anyInFlight) return "Posting…";
  if (active.some((r) => timeOf(r.post.when) !== null)) return "Planned";
  return "Going out when you press Post";
}

// --- the week strip ---

const DAY_MS = 86_400_000;
const startOfDay = (ms: number) => {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d;
};

/** The day (0 today .. 6) a row sits on in the week strip. */
export function stripDay(row: PostRow, nowMs: number): number {
  const t = timeOf(row.post.when);
  if (t === null) return 0;
  const days = Math.round((startOfDay(t).getTime() - startOfDay(nowMs).getTime()) / DAY_MS);
  return Math.min(6, Math.max(0, days));
}

/** The planned time after a drop on a day of the strip: null on today, else that day at the old time or 9:00. */
export function droppedOn(day: number, when: string | null, nowMs: number): string | null {
  if (day <= 0) return null;
  const target = startOfDay(nowMs);
  target.setDate(target.getDate() + day);
  const old = timeOf(when);
  if (old === null) target.setHours(9, 0, 0, 0);
  else {
    const o = new Date(old);
    target.setHours(o.getHours(), o.getMinutes(), 0, 0);
  }
  return target.toISOString();
}

// --- the carousel ---

export const SIDE_SCALES = [0.74, 0.58, 0.46, 0.38];

/** How many rows show on each side of the selected one. */
export function sideRows(selectedAspect: number, width: number): number {
  if (selectedAspect > 1.2) return width > 1100 ? 1 : 0;
  return width > 900 ? 2 : width > 520 ? 1 : 0;
}

/** An item's size at a scale, for a carousel of this width and height showing `perSide` side rows. */
export function itemSize(scale: number, aspect: number, width: number, height: number, perSide: number): { width: number; height: number } {
  const e = 1 + 2 * SIDE_SCALES.slice(0, perSide).reduce((a, b) => a + b, 0);
  const h = Math.max(40, Math.min(scale * height - 8, (0.92 * width * scale) / e / aspect));
  return { width: h * aspect, height: h };
}

// --- sending ---

export interface RowFacts {
  /** The row's name as shown. */
  name: string;
  /** The automatic caption, the fallback of its words. */
  caption: string;
}

/** What the queue needs to post a row to these targets. */
export function postRequest(row: PostRow, keys: string[], facts: RowFacts, sourcePath: string): EnqueueRequest {
  return {
    target: row.target,
    sourcePath,
    name: facts.name,
    path: row.clip.madePath ?? "",
    title: row.clip.title || facts.name,
    coverS: typeof row.post.coverS === "number" ? row.post.coverS : null,
    items: keys.map((platform) => ({ platform, words: wordsFor(row.post, platform, facts.caption) })),
  };
}

/** The other rows' plans for "one a day": each a day later than the one before, at the same time. */
export function oneADay(when: string, count: number): string[] {
  const base = new Date(when);
  return Array.from({ length: count }, (_, i) => {
    const d = new Date(base);
    d.setDate(d.getDate() + i + 1);
    return d.toISOString();
  });
}
