// The rules of the post composer: its tabs' status lines, the planned time in short words,
// hashtag chips, each target's line and actions, the month calendar and the cover picker.
import { agoLabel, charCount } from "../../core/format";
import type { Outcome } from "../../stores/postingQueue";
import { KIND_TAGS, overLimit, TARGETS, targetOf, type PostPlan, type TargetKey } from "../../stores/postRules";
import type { VideoPage } from "../../stores/videoPages";

// --- times ---

const SHORT_DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const SHORT_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const DAY_MS = 86_400_000;

export const validTime = (when: string | null | undefined): Date | null => {
  if (!when) return null;
  const d = new Date(when);
  return Number.isNaN(d.getTime()) ? null : d;
};

/** "9am", "6:30pm"; `spaced` puts a space before am and pm. */
export function timeOfDay(d: Date, spaced = false): string {
  const h = d.getHours() % 12 || 12;
  const m = d.getMinutes();
  return `${h}${m ? `:${String(m).padStart(2, "0")}` : ""}${spaced ? " " : ""}${d.getHours() < 12 ? "am" : "pm"}`;
}

const midnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const daysBetween = (from: Date, to: Date) => Math.round((midnight(to).getTime() - midnight(from).getTime()) / DAY_MS);

/** A planned time in short words: "Tonight 8pm", "Tomorrow 9am", "Thu 17 Dec 6:30pm". */
export function shortWhen(when: string | null | undefined, now: Date): string {
  const d = validTime(when);
  if (!d) return "Not set";
  const days = daysBetween(now, d);
  const time = timeOfDay(d);
  if (days === 0) return `${d.getHours() >= 17 ? "Tonight" : "Today"} ${time}`;
  if (days === 1) return `Tomorrow ${time}`;
  if (days === -1) return `Yesterday ${time}`;
  return `${SHORT_DAYS[d.getDay()]} ${d.getDate()} ${SHORT_MONTHS[d.getMonth()]} ${time}`;
}

/** Tomorrow at 9:00 local time. */
export function tomorrowAtNine(now: Date): string {
  const d = midnight(now);
  d.setDate(d.getDate() + 1);
  d.setHours(9);
  return d.toISOString();
}

// --- tabs ---

export type Tab = NonNullable<VideoPage["postTab"]>;

export const TABS: { key: Tab; label: string }[] = [
  { key: "caption", label: "Caption" },
  { key: "where", label: "Where" },
  { key: "cover", label: "Cover" },
  { key: "when", label: "When" },
];

export function tabStatus(tab: Tab, plan: PostPlan, words: string, now: Date): string {
  switch (tab) {
    case "caption":
      return `${charCount(words)} characters`;
    case "where":
      return `${plan.to.length} ${plan.to.length === 1 ? "place" : "places"}`;
    case "cover":
      return typeof plan.coverS === "number" ? `${plan.coverS.toFixed(1)}s in` : "Tovu's pick";
    case "when":
      return validTime(plan.when) ? shortWhen(plan.when, now) : "Now";
  }
}

// --- hashtag chips ---

/** The tags line's hashtags, then the suggestions for the clip's kind, without repeats. */
export function chipsFor(tags: string, kind: string | null | undefined): string[] {
  const own = tags.split(/\s+/).filter((w) => w.startsWith("#") && w.length > 1);
  return Array.from(new Set([...own, ...(KIND_TAGS[kind ?? ""] ?? [])]));
}

export const hasTag = (words: string, tag: string): boolean => words.split(/\s+/).includes(tag);

/** Removes every occurrence of a tag that is there, else appends it. */
export function toggleTag(words: string, tag: string): string {
  if (hasTag(words, tag)) return words.split(/\s+/).filter((w) => w && w !== tag).join(" ");
  const kept = words.replace(/\s+$/, "");
  return kept ? `${kept} ${tag}` : tag;
}

// --- where ---

/** Turns a target on or off, keeping the table's order. */
export function toggledTargets(to: string[], key: string): string[] {
  const on = to.includes(key) ? to.filter((k) => k !== key) : [...to, key];
  return TARGETS.filter((t) => on.includes(t.key)).map((t) => t.key);
}

export interface WhereFacts {
  /** The account name when the target's platform is connected. */
  account: string | null;
  /** Its platform can be connected from Tovu. */
  canConnect: boolean;
}

export function whereLabel(key: string, connected: boolean): string {
  return key === "tiktok" && connected ? "TikTok drafts" : targetOf(key)?.short ?? key;
}

export function whereLine(key: string, facts: WhereFacts): string {
  if (targetOf(key)?.soon) return "Not yet available";
  if (facts.account !== null) return `Posts from Tovu as ${facts.account}`;
  return facts.canConnect ? "Not connected: opens its upload page" : "Opens its upload page";
}

export interface TargetFacts {
  outcome: Outcome;
  /** When it was posted, or null. */
  postedAt: string | null;
  connected: boolean;
  words: string;
  now: Date;
}

export { overLimit };
export const inFlight = (o: Outcome): boolean => o.queued || o.progress !== null;

/** A target's line in "How each post went", and its colour. */
export function targetLine(key: string, f: TargetFacts): { text: string; tone: "alarm" | "success" | null } {
  const o = f.outcome;
  const limit = targetOf(key)?.limit ?? Infinity;
  const over = overLimit(key, f.words);
  const tone = f.postedAt ? "success" : o.failed || over ? "alarm" : null;
  const text = (() => {
    if (o.progress !== null) return o.said ?? `Posting… ${Math.round(o.progress * 100)}%`;
    if (o.queued) return "Waiting…";
    if (o.failed) return o.said ?? "";
    if (f.postedAt) return `✓ Posted ${agoLabel(f.postedAt, f.now)}${o.said ? ` ${o.said}` : ""}`;
    if (o.said) return o.said;
    if (over) return `Too long: ${charCount(f.words)}/${limit}`;
    if (f.connected) return key === "tiktok" ? "Goes to TikTok drafts." : "";
    return targetOf(key)?.note ?? "";
  })();
  return { text, tone };
}

/** Whether a target's line is worth showing before "Posted it yourself?". */
export const hasNews = (key: string, f: TargetFacts): boolean =>
  !f.connected || !!f.postedAt || overLimit(key, f.words) || inFlight(f.outcome) || f.outcome.failed || !!f.outcome.said || !!f.outcome.url || f.outcome.sent || f.outcome.posted;

/** A post Tovu can take down again: a LinkedIn post or a Facebook reel. */
export const canDelete = (url: string | null): boolean =>
  !!url && (url.startsWith("https://www.linkedin.com/feed/update/") || url.startsWith("https://www.facebook.com/reel/"));

/** The connected targets that "Post only this one now" would send. */
export const sendable = (to: string[], facts: (key: string) => TargetFacts): string[] =>
  to.filter((key) => {
    const f = facts(key);
    return f.connected && !f.postedAt && !overLimit(key, f.words) && !f.outcome.sent && !f.outcome.posted && !f.outcome.url;
  });

export const openedNote = (copied: boolean): string =>
  `${copied ? "Words copied. " : ""}Drag the clip in, ${copied ? "paste" : "add the words"} and post, then mark it posted here.`;

// --- calendar ---

/** The days shown for a month: from the Monday on or before the 1st, whole weeks. */
export function monthGrid(year: number, month: number): Date[] {
  const first = new Date(year, month, 1);
  const start = new Date(year, month, 1 - ((first.getDay() + 6) % 7));
  const last = new Date(year, month + 1, 0);
  const shown = Math.ceil((daysBetween(start, last) + 1) / 7) * 7;
  return Array.from({ length: shown }, (_, i) => new Date(start.getFullYear(), start.getMonth(), start.getDate() + i));
}

/** The day picked, at the time of day of `when`. */
export function onDay(when: Date, day: Date): string {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), when.getHours(), when.getMinutes()).toISOString();
}

export const movedBy = (when: Date, minutes: number): string => new Date(when.getTime() + minutes * 60_000).toISOString();

export function atHour(when: Date, hour: number): string {
  const d = new Date(when);
  d.setHours(hour, 0, 0, 0);
  return d.toISOString();
}

export const QUICK_HOURS = [9, 12, 15, 18, 20];

// --- cover ---

export const COVER_FALLBACK_S = 1;
export const TITLE_ON_SCREEN_S = 3;

/** A cover time as stored: within the clip, to a tenth of a second. */
export function clampCover(s: number, lengthS: number): number {
  const top = lengthS - 0.1 > 0 ? lengthS - 0.1 : Math.max(0, lengthS);
  return Math.round(Math.min(top, Math.max(0, s)) * 10) / 10;
}

const COVER_NOTES: Record<string, string> = { reels: "✓ Uses this cover", tiktok: "You pick it in TikTok" };

/** Where the cover shows: the chosen targets (all when none is chosen) and what each does with it. */
export const coverWhere = (to: string[]): { key: TargetKey; note: string }[] =>
  TARGETS.filter((t) => (to.length === 0 || to.includes(t.key)) && !t.soon).map((t) => ({ key: t.key, note: COVER_NOTES[t.key] ?? "Picks its own" }));
