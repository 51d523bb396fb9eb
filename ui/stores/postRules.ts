// What posting knows without a screen: the post targets, a clip's or highlight's post plan
// and the words each platform gets from it, the automatic caption, and the closing notice.
import { charCount, timecode } from "../core/format";

export type TargetKey = "tiktok" | "shorts" | "reels" | "facebook" | "linkedin" | "x";

export interface PostTarget {
  key: TargetKey;
  name: string;
  short: string;
  field: string;
  limit: number;
  note: string;
  /** The platform whose connection it posts through; null while it cannot be chosen. */
  platform: string | null;
  soon: boolean;
}

export const TARGETS: PostTarget[] = [
  { key: "tiktok", name: "TikTok", short: "TikTok", field: "Caption", limit: 2200, note: "Opens TikTok Studio.", platform: "tiktok", soon: false },
  { key: "shorts", name: "YouTube Shorts", short: "Shorts", field: "Title", limit: 100, note: "Opens YouTube's upload page.", platform: "youtube", soon: false },
  { key: "reels", name: "Instagram Reels", short: "Reels", field: "Caption", limit: 2200, note: "Opens Instagram. Press + and choose Reel.", platform: "instagram", soon: false },
  { key: "facebook", name: "Facebook Reels", short: "Facebook", field: "Description", limit: 2200, note: "Opens Facebook Reels.", platform: "facebook", soon: false },
  { key: "linkedin", name: "LinkedIn", short: "LinkedIn", field: "Post", limit: 3000, note: "Opens a new post.", platform: "linkedin", soon: false },
  { key: "x", name: "X", short: "X", field: "Post", limit: 280, note: "Opens a new post.", platform: null, soon: true },
];

export const DEFAULT_TARGETS: TargetKey[] = ["tiktok", "shorts", "reels"];

export const targetOf = (key: string): PostTarget | undefined => TARGETS.find((t) => t.key === key);
export const shortName = (key: string): string => targetOf(key)?.short ?? key;

export interface PostPlan {
  to: string[];
  text: Record<string, string>;
  when: string | null;
  posted: Record<string, string>;
  skip?: boolean;
  coverS?: number | null;
}

export const newPlan = (defaults: string[]): PostPlan => ({ to: [...defaults], text: {}, when: null, posted: {} });

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

function stringMap(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (isRecord(v)) for (const [k, s] of Object.entries(v)) if (typeof s === "string") out[k] = s;
  return out;
}

/** Reads a stored plan; anything unreadable gives a new plan. */
export function readPlan(value: unknown, defaults: string[]): PostPlan {
  if (!isRecord(value)) return newPlan(defaults);
  const plan: PostPlan = {
    to: Array.isArray(value.to) ? value.to.filter((k): k is string => typeof k === "string") : [...defaults],
    text: stringMap(value.text),
    when: typeof value.when === "string" ? value.when : null,
    posted: stringMap(value.posted),
  };
  if (value.skip === true) plan.skip = true;
  if (typeof value.coverS === "number" && Number.isFinite(value.coverS)) plan.coverS = value.coverS;
  else if (value.coverS === null) plan.coverS = null;
  return plan;
}

/** Stored default targets: known, selectable keys in table order; an empty stored list stays empty. */
export function readTargets(value: unknown): TargetKey[] {
  if (!Array.isArray(value)) return [...DEFAULT_TARGETS];
  return TARGETS.filter((t) => !t.soon && value.includes(t.key)).map((t) => t.key);
}

export const inTableOrder = (keys: string[]): TargetKey[] => TARGETS.filter((t) => keys.includes(t.key)).map((t) => t.key);

// --- words ---

const has = (text: Record<string, string>, key: string) => Object.prototype.hasOwnProperty.call(text, key);

export function sharedWords(plan: PostPlan, fallback: string): string {
  if (has(plan.text, "all")) return plan.text.all;
  for (const key of [...plan.to, ...TARGETS.map((t) => t.key)]) if (has(plan.text, key)) return plan.text[key];
  return fallback;
}

/** Removes hashtags; when nothing else is left the words stay as they were. */
export function withoutHashtags(words: string): string {
  const stripped = words.replace(/(^|\s)#[\p{L}\p{N}_]+/gu, "$1").replace(/\s+/g, " ").trim();
  return stripped ? stripped : words;
}

export function wordsFor(plan: PostPlan, key: string, fallback: string): string {
  if (has(plan.text, key)) return plan.text[key];
  const shared = sharedWords(plan, fallback);
  return key === "shorts" ? withoutHashtags(shared) : shared;
}

export const isCustomised = (plan: PostPlan, key: string, fallback: string): boolean =>
  has(plan.text, key) && plan.text[key] !== sharedWords(plan, fallback);

export function setSharedWords(plan: PostPlan, words: string, fallback: string): PostPlan {
  const old = sharedWords(plan, fallback);
  const text: Record<string, string> = {};
  for (const [k, v] of Object.entries(plan.text)) if (k === "all" || v !== old) text[k] = v;
  text.all = words;
  return { ...plan, text };
}

export function setTargetWords(plan: PostPlan, key: string, words: string | null, fallback: string): PostPlan {
  const text = { ...plan.text };
  if (!has(text, "all")) text.all = sharedWords(plan, fallback);
  if (words === null) delete text[key];
  else text[key] = words;
  return { ...plan, text };
}

/** Whether the words are longer than the target takes, counted as the platform counts them. */
export const overLimit = (key: string, words: string): boolean => charCount(words) > (targetOf(key)?.limit ?? Infinity);

/** The limit of the shared words and, when one target alone sets it, that target's name. */
export function sharedLimit(plan: PostPlan, fallback: string): { limit: number; name: string | null } | null {
  const following = TARGETS.filter((t) => plan.to.includes(t.key) && !isCustomised(plan, t.key, fallback));
  if (following.length === 0) return null;
  const limit = Math.min(...following.map((t) => t.limit));
  const at = following.filter((t) => t.limit === limit);
  const name = following.length > 1 && at.length === 1 ? `${at[0].short} ${at[0].field.toLowerCase()}` : null;
  return { limit, name };
}

// --- the automatic caption ---

export interface CaptionSource {
  title?: string | null;
  said?: string | null;
  startS: number;
}

const HEADLINE_MAX = 100;

function sentences(text: string): string[] {
  return text.match(/[^.!?]+(?:[.!?]+["'”’)\]]*|$)/g)?.map((s) => s.trim()).filter(Boolean) ?? [];
}

export function headline({ title, said, startS }: CaptionSource): string {
  const name = title?.trim();
  if (name) {
    if (!/\s/.test(name) && /[_-]/.test(name)) {
      const spaced = name.replace(/[_-]+/g, " ").trim();
      return spaced.charAt(0).toUpperCase() + spaced.slice(1);
    }
    return title as string;
  }
  const words = (said ?? "").replace(/\s+/g, " ").trim();
  if (words) {
    const parts = sentences(words);
    if (charCount(parts[0]) <= HEADLINE_MAX) {
      let out = parts[0];
      for (const next of parts.slice(1)) {
        if (charCount(out) + 1 + charCount(next) > HEADLINE_MAX) break;
        out += " " + next;
      }
      return out;
    }
    let out = "";
    for (const word of parts[0].split(" ")) {
      const longer = out ? `${out} ${word}` : word;
      if (charCount(longer) > HEADLINE_MAX) break;
      out = longer;
    }
    return out.replace(/[,;:]$/, "");
  }
  return `A moment at ${timecode(startS)}`;
}

export function autoCaption(source: CaptionSource, tags: string): string {
  const line = headline(source);
  return tags.trim() ? `${line}\n\n${tags.trim()}` : line;
}

export const KIND_TAGS: Record<string, string[]> = {
  story: ["#storytime"],
  take: ["#hottake", "#opinion"],
  quote: ["#quotes"],
  exchange: ["#conversation"],
  advice: ["#advice", "#tips"],
  reveal: ["#didyouknow"],
};

// --- rows and targets ---

export type PostSubject =
  | { kind: "clip"; fileHash: string; startS: number; endS: number }
  | { kind: "cut"; fileHash: string; runId: number };

export const rowOf = (s: PostSubject): string =>
  s.kind === "clip" ? `clip:${s.fileHash}:${s.startS}-${s.endS}` : `cut:${s.runId}`;

// --- connections ---

export interface Connection {
  platform: string;
  expiresAt: number;
  renews: boolean;
}

/** `expiresAt` is in milliseconds since the epoch. */
export const isConnected = (c: Connection, nowMs: number): boolean => c.renews || c.expiresAt > nowMs;

// --- the closing notice ---

export type TaskResult = "posted" | "sent" | "failed";

export interface FinishedTask {
  platform: string;
  result: TaskResult;
  stillProcessing: boolean;
}

export function listNames(keys: string[]): string {
  const names = Array.from(new Set(keys.map(shortName)));
  return names.length <= 1 ? names.join("") : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

export function noticeText(done: FinishedTask[]): string {
  const of = (r: TaskResult) => done.filter((d) => d.result === r).map((d) => d.platform);
  const parts: string[] = [];
  if (of("failed").length) parts.push(`couldn't post to ${listNames(of("failed"))}`);
  if (of("posted").length) parts.push(`posted to ${listNames(of("posted"))}`);
  const sent = done.filter((d) => d.result === "sent");
  if (sent.length) parts.push(sent.some((d) => d.stillProcessing) ? "TikTok is still processing it" : "sent to TikTok drafts");
  const text = parts.join(" · ");
  return text.charAt(0).toUpperCase() + text.slice(1);
}
