// The rules of the Keep clips screen: what a clip is called and where it stands, the texts
// of the list, deciding, and the chooser note.
// `previewAttempts` counts this page's preview attempts per video: a per-page cache no other screen reads.
import { STORED } from "../../core/storageKeys";
import type { Clip, ClipsView } from "../../commands/clips";
import { shortLength, timecode } from "../../core/format";
import type { ClipStyle } from "../../stores/clipStyle";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { clipKey, decisionOf, type Decision } from "../../widgets/review/review";

/** A clip as the Keep screen shows it: the clips view's own. */
export type KeepClip = Clip;
/** Who picked the clips. */
export type ChosenBy = ClipsView["chosenBy"];
/** The clips file as the Keep screen shows it. */
export type KeepView = ClipsView;

/** The shape the video shows in (its display size when it has one), or null unknown. */
export const aspectOfVideo = (info: { width: number; height: number; displayWidth?: number; displayHeight?: number } | null): number | null =>
  info ? (info.displayWidth || info.width) / Math.max(1, info.displayHeight || info.height) : null;

const wordsOf = (text: string) => text.trim().split(/\s+/).filter(Boolean);

export function displayName(clip: KeepClip): string {
  if (clip.title) return clip.title;
  const said = (clip.said ?? "").trim();
  if (said) {
    const words = wordsOf(said);
    return words.length > 9 ? `${words.slice(0, 9).join(" ")}…` : said;
  }
  return `A moment at ${timecode(clip.startS)}`;
}

export function changedSinceMade(clip: KeepClip): boolean {
  if (!clip.saved || !clip.editedAt || !clip.saved.at) return false;
  return Date.parse(clip.editedAt) > Date.parse(clip.saved.at);
}

export type SaveState = "saving" | "saved" | "waiting" | "changed" | "unsaved";

export interface SaveJobLike {
  kind: string;
  fileHash: string;
  running: boolean;
  ranks: number[];
  savingStartS: number | null;
  savedStartS: number[];
}

/** Where a clip (at 1-based rank) stands towards its made file. */
export function saveState(clip: KeepClip, rank: number, job: SaveJobLike | null, fileHash: string): SaveState {
  const saving = job && job.kind === "save" && job.running && job.fileHash === fileHash ? job : null;
  if (saving) {
    if (saving.savingStartS === clip.startS || (saving.ranks.length === 1 && saving.ranks[0] === rank)) return "saving";
    if (saving.savedStartS.includes(clip.startS)) return "saved";
    if (saving.ranks.includes(rank)) return "waiting";
  }
  if (changedSinceMade(clip)) return "changed";
  return clip.saved ? "saved" : "unsaved";
}

const STATE_WORDS: Record<SaveState, string | null> = {
  saving: "Making…",
  waiting: "Waiting to be made",
  changed: "Changed since it was made",
  saved: "Made",
  unsaved: null,
};

export function metaLine(position: number, count: number, clip: KeepClip, state: SaveState): string {
  const parts = [`Clip ${position} of ${count}`, shortLength(clip.endS - clip.startS)];
  if (clip.new) parts.push("New");
  if (clip.mine) parts.push("Marked by you");
  const word = STATE_WORDS[state];
  if (word) parts.push(word);
  return parts.join(" · ");
}

export function clipTitle(clip: KeepClip): string {
  if (clip.mine && !clip.title && !(clip.said ?? "").trim()) return `Your mark at ${timecode(clip.startS)}`;
  return displayName(clip);
}

export function decisionsOf(clips: KeepClip[], dropped: readonly string[]): Decision[] {
  return clips.map((c) => decisionOf(c, dropped));
}

export function tally(decisions: Decision[]) {
  const kept = decisions.filter((d) => d === "kept").length;
  const dropped = decisions.filter((d) => d === "dropped").length;
  return { kept, dropped, undecided: decisions.length - kept - dropped };
}

export function heading(decisions: Decision[]): string {
  const { kept, undecided } = tally(decisions);
  return undecided ? `${kept} kept, ${undecided} to decide` : `${kept} kept, all decided`;
}

export function timelineNote(decisions: Decision[]): string {
  const { kept, dropped, undecided } = tally(decisions);
  return `${kept} kept · ${dropped} dropped · ${undecided} to decide`;
}

export interface Decided {
  /** The new `kept` to send, or null when it stays. */
  kept: boolean | null;
  /** The new dropped mark of the clip's key, or null when it stays. */
  dropped: boolean | null;
  /** Whether the clip was toggled out of that decision (the selection then stays). */
  undone: boolean;
}

/** Keep toggles keeping; Drop un-keeps a kept clip and toggles its dropped mark. */
export function decide(action: "keep" | "drop", clip: KeepClip, dropped: readonly string[]): Decided {
  const isDropped = dropped.includes(clipKey(clip));
  if (action === "keep") {
    const kept = clip.kept !== true;
    return { kept, dropped: isDropped ? false : null, undone: !kept };
  }
  return { kept: clip.kept === true ? false : null, dropped: !isDropped, undone: isDropped };
}

/** The position (into order) of the next undecided clip after `from`, or null. */
export function nextUndecided(order: number[], from: number, decisions: Decision[]): number | null {
  for (let p = from + 1; p < order.length; p++) if (decisions[order[p]] === null) return p;
  return null;
}

export interface ChooserNote {
  text: string;
  /** "account" adds the Account button; "nudge" shows the AI nudge instead of a text. */
  extra: "account" | "nudge" | null;
}

function sentences(first: string, second: string): string {
  return `${first} · ${second.charAt(0).toUpperCase()}${second.slice(1)}.`;
}

export function chooserNote(chosenBy: ChosenBy | null | undefined): ChooserNote | null {
  if (!chosenBy) return null;
  const { picker, from } = chosenBy;
  const detail = chosenBy.detail ?? "";
  if (picker === "ai" && from === "action") return { text: sentences("Not much talking in this one", "Tovu AI picked these by eye"), extra: null };
  if (picker === "ai" && from === "action-near")
    return { text: sentences("Tovu AI couldn't clearly see what you asked for", "the first ones are the closest it found"), extra: null };
  if (picker === "ai") return null;
  if (detail === "nothing like that seen")
    return { text: sentences("Tovu AI looked and couldn't see what you asked for", "these are the liveliest moments"), extra: null };
  if (from === "action") return { text: sentences("Not much talking in this one", "these are its liveliest moments"), extra: null };
  if (detail.includes("allowance")) return { text: sentences("Picked on this computer", "no Tovu AI credits left"), extra: "account" };
  if (!detail || detail === "no AI key set") return { text: "", extra: "nudge" };
  if (detail.includes("Tovu AI pass")) return { text: sentences("Picked on this computer", "AI pass not working, check it in Settings"), extra: null };
  return { text: sentences("Picked on this computer", "the AI couldn't this time"), extra: null };
}

export const NUDGE_OFF_KEY = STORED.aiNudgeOff.key;

/** The clip style in force: the global style with the project's shape, captions and length. */
export function styleInForce(style: ClipStyle, answers: ProjectAnswers | null): ClipStyle {
  if (!answers) return style;
  return { ...style, format: answers.shape || style.format, captions: answers.captions || style.captions, length: answers.length || style.length };
}

export type EmptyFace = { heading: string; title: string | null; line: string | null; button: string | null };

export function emptyFace(finding: boolean, loaded: boolean, stopped: boolean): EmptyFace {
  if (finding) return { heading: "Finding clips…", title: null, line: null, button: null };
  if (!loaded) return { heading: "Keep", title: null, line: null, button: null };
  if (stopped) return { heading: "Keep", title: "Stopped", line: "Nothing was found before you stopped it. Set up is where it starts again.", button: "Back to Set up" };
  return { heading: "Keep", title: "No clips yet", line: null, button: "Go to Set up" };
}

/** Whether a clip needs its previews made: no poster, a poster not yet looked at, or no words. */
export function needsPreview(clips: KeepClip[]): boolean {
  return clips.some((c) => !c.poster || c.poster.looked !== true || !Array.isArray(c.words) || c.words.length === 0);
}

export const PREVIEW_TRIES = 3;

/** Preview attempts per video (and per video's missing poster) while the interface runs. */
export class PreviewAttempts {
  private tried = new Set<string>();
  private failures = new Map<string, number>();

  /** Whether an attempt under this key may start now; marks it started. */
  begin(key: string): boolean {
    if (this.tried.has(key) || (this.failures.get(key) ?? 0) >= PREVIEW_TRIES) return false;
    this.tried.add(key);
    return true;
  }

  /** An outcome: ok ends the attempts; "yielded" allows another; a failure counts. */
  end(key: string, ok: boolean, detail: string | null | undefined): void {
    if (ok) return;
    if (detail !== "yielded") this.failures.set(key, (this.failures.get(key) ?? 0) + 1);
    if ((this.failures.get(key) ?? 0) < PREVIEW_TRIES) this.tried.delete(key);
  }
}

export const previewAttempts = new PreviewAttempts();
