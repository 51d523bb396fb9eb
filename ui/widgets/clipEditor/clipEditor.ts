// The rules of the clip editor: how far a clip may be trimmed, the tab row and its
// summaries, the hook choices, the music bar, punch-in marks, suggested shots and the
// save state line.
import type { Clip } from "../../commands/clips";
import { timecode } from "../../core/format";
import { foundStartOf } from "../../stores/clips";
import { aiCostLabel } from "../account/credits";
import type { SoundSettings } from "../music";
import { clipWords, madeTime, musicParts, punchInTimes, type Range, type Word } from "../timing";
import { SHAPE } from "../../core/contract";

export const REACH_S = 20;
export const EDGE_STEP_S = 5;

export type TabKey = "words" | "hook" | "captions" | "reframe" | "extras" | "sound";

export const TABS: { key: TabKey; label: string }[] = [
  { key: "words", label: "Words" },
  { key: "hook", label: "Hook" },
  { key: "captions", label: "Captions" },
  { key: "reframe", label: "Reframe" },
  { key: "extras", label: "Extras" },
  { key: "sound", label: "Sound" },
];

export const KIND_LABELS: Record<string, string> = {
  story: "Story",
  take: "Opinion",
  quote: "Quote",
  exchange: "Back and forth",
  advice: "Advice",
  reveal: "Reveal",
};

export const SCORE_PARTS: { key: string; label: string }[] = [
  { key: "hook", label: "Hook" },
  { key: "flow", label: "Flow" },
  { key: "payoff", label: "Payoff" },
  { key: "standsAlone", label: "Stands alone" },
];

/** The clip the editor shows: the clips view's own. */
export type EditorClip = Clip;

/** One suggested b-roll shot of a clip. */
export type Shot = NonNullable<Clip["broll"]>[number];

/** A shot's stock picture: the engine's own entry of `broll_looks`, read here. */
export interface Look {
  image: string | null;
  credit: string | null;
  error: string | null;
}

/** One entry of `broll_looks`' looks; what is not text counts as none. */
export function readLook(entry: unknown): Look {
  const look = entry && typeof entry === "object" ? (entry as Record<string, unknown>) : {};
  const text = (value: unknown) => (typeof value === "string" ? value : null);
  return { image: text(look.image), credit: text(look.credit), error: text(look.error) };
}

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The range the clip was found at, or its own range when it has no record of that. */
export function foundRange(clip: EditorClip): { startS: number; endS: number } {
  return { startS: foundStartOf(clip), endS: num(clip.found?.endS) ?? clip.endS };
}

/** How far the clip may move: within 20 s of where it was found, and inside its own video of a reel. */
export function trimBounds(clip: EditorClip, durationS: number, joins: readonly number[]): { lo: number; hi: number } {
  const found = foundRange(clip);
  const m = (found.startS + found.endS) / 2;
  const length = durationS > 0 ? durationS : found.endS + REACH_S;
  const before = joins.filter((j) => j <= m);
  const after = joins.filter((j) => j > m);
  const lo = Math.max(before.length ? Math.max(...before) : 0, found.startS - REACH_S);
  const hi = Math.min(after.length ? Math.min(...after) : length, found.endS + REACH_S);
  return { lo, hi };
}

/** "← 5s earlier": the new start, or null when the button is disabled. */
export function earlierStart(startS: number, lo: number, editable: boolean): number | null {
  if (!editable || startS <= lo + 0.05) return null;
  return Math.max(lo, startS - EDGE_STEP_S);
}

/** "5s later →": the new end, or null when the button is disabled. */
export function laterEnd(endS: number, hi: number, editable: boolean): number | null {
  if (!editable || endS >= hi - 0.05) return null;
  return Math.min(hi, endS + EDGE_STEP_S);
}

export function cutRanges(clip: EditorClip): Range[] {
  if (!Array.isArray(clip.cutWords)) return [];
  return clip.cutWords.filter((s): s is Range => Array.isArray(s) && num(s[0]) !== null && num(s[1]) !== null).map(([a, b]) => [a, b]);
}

const moved = (clip: EditorClip) => {
  const found = foundRange(clip);
  return Math.abs(found.startS - clip.startS) > 0.01 || Math.abs(found.endS - clip.endS) > 0.01;
};

/** "Reset" shows when the clip moved from where it was found, has another title, or has cut words. */
export function showsReset(clip: EditorClip): boolean {
  if (!clip.found) return false;
  const foundTitle = typeof clip.found.title === "string" ? clip.found.title : null;
  return moved(clip) || (clip.title ?? null) !== foundTitle || cutRanges(clip).length > 0;
}

/** The time the preview shows while an end is dragged. */
export const dragShows = (range: { startS: number; endS: number }, which: "start" | "end") => (which === "start" ? range.startS : range.endS - 0.5);

export const firstTab = (words: readonly unknown[]): TabKey => (words.length ? "words" : "hook");

// Tab summaries.

export function wordsSummary(clip: EditorClip): string {
  const cuts = cutRanges(clip).length;
  if (cuts) return `${cuts} cut`;
  return moved(clip) ? "Trimmed" : "As found";
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function captionsSummary(captions: string): string {
  if (!captions || captions === "none") return "None";
  if (captions === "pop") return "Word pop";
  return capitalised(captions);
}

export const reframeSummary = (shape: string) => (shape === SHAPE.source ? "As shot" : shape);

export interface ExtrasState {
  broll: boolean;
  usedShots: number;
  punchIns: boolean;
  logo: boolean;
  /** The video's kit name when the user has at least two kits, else null. */
  kit: string | null;
}

export function extrasSummary(s: ExtrasState): string {
  const parts: string[] = [];
  if (s.broll) parts.push(s.usedShots > 0 ? `${s.usedShots} B-roll` : "B-roll");
  if (s.punchIns) parts.push("Zoom");
  if (s.logo) parts.push("Logo");
  const joined = parts.join(" · ");
  if (s.kit !== null) {
    if (!parts.length) return s.kit;
    const full = `${s.kit} · ${joined}`;
    return full.length <= 16 ? full : `${s.kit} · ${parts.length} on`;
  }
  if (!parts.length) return "None";
  return joined.length > 14 ? `${parts.length} on` : joined;
}

export function soundSummary(music: Pick<SoundSettings, "track" | "voice"> | null, tracks: readonly { id: string; title: string }[]): string {
  const track = music?.track ? tracks.find((t) => t.id === music.track) : undefined;
  if (track) return track.title;
  const voice = music?.voice ?? 100;
  return voice !== 100 ? `Voice ${voice}%` : "Original";
}

// Score and why.

export const kindLabel = (kind: unknown) => (typeof kind === "string" ? KIND_LABELS[kind] ?? null : null);

export function scoreParts(parts: Record<string, unknown> | null | undefined): { label: string; percent: number }[] {
  if (!parts) return [];
  return SCORE_PARTS.filter((p) => num(parts[p.key]) !== null).map((p) => ({ label: p.label, percent: Math.round((parts[p.key] as number) * 100) }));
}

// Hook.

export const HOOK_MAX = 120;

/** The lines offered: the found title, the other titles and the current one, without blanks or repeats. */
export function hookChoices(clip: EditorClip): string[] {
  const found = typeof clip.found?.title === "string" ? clip.found.title : clip.title;
  const others = Array.isArray(clip.otherTitles) ? clip.otherTitles.filter((t): t is string => typeof t === "string") : [];
  const out: string[] = [];
  for (const t of [found, ...others, clip.title]) {
    const line = (t ?? "").trim();
    if (line && !out.includes(line)) out.push(line);
  }
  return out;
}

/** The write-lines button: its label, or null when it is not offered. */
export function writeLinesLabel(clip: EditorClip, aiOn: boolean): string | null {
  const choices = hookChoices(clip);
  const others = Array.isArray(clip.otherTitles) ? clip.otherTitles.length : 0;
  if (!aiOn || !(choices.length === 0 || (choices.length === 1 && others === 0))) return null;
  return choices.length ? "Write more lines" : "Write lines for this clip";
}

/** The title the hook field sends on leaving it, or null when it did not change. */
export function typedTitle(typed: string, title: string | null | undefined): string | null {
  const line = typed.trim();
  return line !== (title ?? "").trim() ? line : null;
}

/** What an AI step costs, in the words shown beside it. */

/** The note under the caption language. */
export function captionsNote(language: string, aiOn: boolean, ownKey: boolean): string {
  const after = !aiOn ? "Translating needs Tovu AI." : language ? `Translated with Tovu AI, ${aiCostLabel(ownKey, "a clip")}.` : "As it was said.";
  return `Captions are the same on every clip. ${after}`;
}

// The preview's content and the marks on the timeline.

/** The made clip's length: the range without its cut time. */
export const madeLength = (startS: number, endS: number, cuts: Range[]) => Math.max(0, madeTime(endS, startS, cuts));

/** Where the music plays, in source time, for the bar under the timeline. */
export function musicBar(music: Pick<SoundSettings, "track" | "parts"> | null, startS: number, endS: number, cuts: Range[]): Range[] {
  if (!music?.track) return [];
  const made = madeLength(startS, endS, cuts);
  if (!(made > 0)) return [];
  const scale = (endS - startS) / made;
  return musicParts(made, music.parts).map(([a, b]) => [startS + a * scale, startS + b * scale]);
}

/** Whether the picture is fitted whole: punch-ins are left out then. */
export const fitted = (frame: string, aspect: number) => frame === "fit" && aspect < 16 / 9 - 1e-6;

/** Punch-in marks in source time, from the words the clip keeps. */
export function punchMarks(words: Word[], startS: number, endS: number, cuts: Range[], punchIns: boolean, isFitted: boolean): number[] {
  if (!punchIns || isFitted) return [];
  return punchInTimes(clipWords(words, startS, endS, cuts), endS - startS).map((t) => startS + t);
}

// Suggested shots.

/** A shot's line: what it shows, its time from the clip's start and the words it goes with. */
export function shotLine(shot: Shot, clipStartS: number): string {
  const words = shot.words?.trim();
  return `${shot.what ?? ""} ${timecode((shot.atS ?? 0) - clipStartS)}${words ? ` · “${words}”` : ""}`;
}

export const shotName = (shot: Shot) => `${shot.what ?? ""}: ${shot.use ? "in the clip. Press to leave it out" : "left out. Press to use it"}`;

/** The flags of every shot with one flipped, as the patch `brollUse`. */
export const flipShot = (shots: readonly Shot[], i: number) => shots.map((s, k) => (k === i ? !s.use : s.use === true));

/** What `broll_looks` is asked for each shot. */
export const looksAsk = (shots: readonly Shot[]) =>
  shots.map((s) => ({ what: s.what ?? "", seconds: Math.max(1, (s.endS ?? 0) - (s.atS ?? 0)), use: s.use === true }));

/** The end card after its switch: the last kind used (a card at first) when on, none when off. */
export const endCardAfter = (on: boolean, last: string | null) => (on ? (last && last !== "none" ? last : "card") : "none");

// Save state.

export type EditorSaveState = "saving" | "waiting" | "saved" | "changed" | null;

export function saveLine(state: EditorSaveState): { text: string | null; make: string; show: boolean } {
  if (state === "saving") return { text: "Saving…", make: "", show: false };
  if (state === "waiting") return { text: "Waiting", make: "", show: false };
  if (state === "saved") return { text: "Made", make: "Make again", show: true };
  if (state === "changed") return { text: "Changed since made", make: "Make again", show: true };
  return { text: null, make: "Make this clip", show: false };
}
