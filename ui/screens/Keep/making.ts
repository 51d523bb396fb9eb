// The rules of making from Keep: what the make button and the make dialog say, the moments
// of the kept clips, the list made ahead while the user decides, its schedule, and the
// first highlight of a set-up.
// `startedFirst` is a per-page cache of the stored first-highlight marks this page set.
import { STORED } from "../../core/storageKeys";
import { timecode } from "../../core/format";
import { BUSY_TITLE } from "../startHolds";
import { readText, writeText } from "../../core/storage";
import { cutsOf, firstCutPending, type Cut, type ProjectAnswers } from "../../stores/projectAnswers";
import { CUT_SHAPES, cutLengthLabel } from "../../stores/vocabulary";
import { changedSinceMade, displayName, type FoundClip } from "../../stores/foundClips";

const twoDecimals = (s: number) => s.toFixed(2);

/** A clip's moment for a highlight: its hook, else its middle. */
export const momentOf = (clip: FoundClip) => (typeof clip.hookS === "number" ? clip.hookS : (clip.startS + clip.endS) / 2);

export function keptMoments(clips: FoundClip[]): string {
  return clips.filter((c) => c.kept === true).map((c) => twoDecimals(momentOf(c))).join(",");
}

/** The clips with `keep` counted as kept: the clip a make was asked for keeps before it is made. */
export function withKept(clips: FoundClip[], keep: FoundClip | undefined): FoundClip[] {
  return keep ? clips.map((c) => (c === keep ? { ...c, kept: true } : c)) : clips;
}

export const AHEAD_MAX = 6;

/** The ranks made ahead: kept clips never made, then every clip neither kept nor made. */
export function aheadList(clips: FoundClip[]): number[] {
  const ranks = clips.map((c, i) => ({ c, rank: i + 1 }));
  const kept = ranks.filter(({ c }) => c.kept === true && !c.saved).map((r) => r.rank);
  const open = ranks.filter(({ c }) => c.kept !== true && !c.saved).map((r) => r.rank);
  return [...kept, ...open].slice(0, AHEAD_MAX);
}

export interface Highlight {
  id: string;
  name: string;
  note: string;
  /** How it is shaped ("as shot", …). */
  shape?: string;
}

const capitalFirst = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function highlightsOf(answers: ProjectAnswers | null): Highlight[] {
  if (!answers) return [];
  return cutsOf(answers).map((cut: Cut, i) => {
    const shape = CUT_SHAPES.find((o) => o.value === cut.cutShape)?.label ?? cut.cutShape;
    return {
      id: cut.id,
      name: (cut.name ?? "").trim() || (i === 0 ? "Highlight" : "Another highlight"),
      note: `${capitalFirst(cutLengthLabel(cut.cutLength))} · ${shape}`,
      shape,
    };
  });
}

/** The highlights are pending until the first one was made after the last set-up. */
export const highlightsPending = (answers: ProjectAnswers | null) => !!answers && firstCutPending(answers);

export const hasHighlightsOrStills = (answers: ProjectAnswers | null) => !!answers && (cutsOf(answers).length > 0 || answers.stills > 0);

export interface AheadInputs {
  ranks: number[];
  clips: FoundClip[];
  style: { format: string; captions: string; [key: string]: unknown };
  highlight: boolean;
  answers: ProjectAnswers | null;
  aiOn: boolean;
}

/** The text that names one making-ahead job; a change of it starts the attempts again. */
export function aheadKey(inputs: AheadInputs): string {
  const listed = inputs.ranks.map((rank) => {
    const c = inputs.clips[rank - 1];
    return [rank, c?.startS, c?.endS, c?.title ?? "", (c?.broll ?? []).map((b) => b.use === true)];
  });
  const parts: unknown[] = [listed, inputs.style];
  if (inputs.highlight) parts.push(keptMoments(inputs.clips), inputs.answers, inputs.aiOn);
  return JSON.stringify(parts);
}

export const AHEAD_WAIT_MS = 4000;
export const AHEAD_RETRY_MS = 45000;
/** New attempts after a failed one, per key: four attempts in all. */
export const AHEAD_RETRIES = 3;

export type AttemptResult = "ok" | "failed";

export interface Timers {
  set: (run: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
}

const realTimers: Timers = { set: (run, ms) => setTimeout(run, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };

/**
 * Making ahead while the user decides: each change of the key or the conditions re-arms
 * one attempt 4 s later; a failed attempt (one that gave way to another job among them)
 * tries again 45 s later, at most three new attempts per key.
 */
export class MakeAheadSchedule {
  private key: string | null = null;
  private failures = 0;
  private timer: unknown = null;
  private generation = 0;

  /** `attempt` is handed whether it is still wanted: a call to `arm` or `cancel` while it waits calls it off. */
  constructor(private attempt: (key: string, wanted: () => boolean) => Promise<AttemptResult>, private timers: Timers = realTimers) {}

  /** The key when the conditions hold, else null; every call cancels what was pending. */
  arm(key: string | null): void {
    this.cancel();
    if (key === null) return;
    if (key !== this.key) {
      this.key = key;
      this.failures = 0;
    }
    if (this.failures > AHEAD_RETRIES) return;
    this.wait(AHEAD_WAIT_MS);
  }

  cancel(): void {
    this.generation++;
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private wait(ms: number): void {
    const generation = this.generation;
    this.timer = this.timers.set(() => void this.fire(generation), ms);
  }

  private async fire(generation: number): Promise<void> {
    this.timer = null;
    const key = this.key;
    if (generation !== this.generation || key === null) return;
    let result: AttemptResult;
    try {
      result = await this.attempt(key, () => generation === this.generation);
    } catch {
      result = "failed";
    }
    if (generation !== this.generation || result === "ok") return;
    this.failures++;
    if (this.failures > AHEAD_RETRIES) return;
    this.timer = this.timers.set(() => {
      this.timer = null;
      if (generation === this.generation) this.wait(AHEAD_WAIT_MS);
    }, AHEAD_RETRY_MS);
  }
}

/** An engine outcome as a making-ahead attempt's result: anything but `ok` fails it. */
export function attemptOf(outcome: { ok?: boolean } | null | undefined): AttemptResult {
  return outcome?.ok === true ? "ok" : "failed";
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

function joinedAnd(parts: string[]): string {
  if (parts.length < 2) return parts.join("");
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

export interface MakeButton {
  label: string;
  sub: string | null;
  /** The sub-line's own title. */
  subTitle: string | null;
  title: string | null;
  disabled: boolean;
  /** "made" goes to Made; "make" makes. */
  goes: "made" | "make";
}

export interface FooterInputs {
  clips: FoundClip[];
  saving: boolean;
  canWork: boolean;
  highlights: Highlight[];
  pending: boolean;
  stills: number;
  makingHighlight: boolean;
  madeOffered: boolean;
}

/** The kept clips that are to be made: never made, or changed since. */
export function keptToMake(clips: FoundClip[]): number[] {
  return clips.map((c, i) => ({ c, rank: i + 1 })).filter(({ c }) => c.kept === true && (!c.saved || changedSinceMade(c))).map((r) => r.rank);
}

function pendingParts(f: FooterInputs): string[] {
  if (!f.pending) return [];
  const parts: string[] = [];
  if (f.highlights.length === 1) parts.push(f.highlights[0].name.toLowerCase());
  else if (f.highlights.length > 1) parts.push(`${f.highlights.length} highlights`);
  if (f.stills > 0) parts.push(`${f.stills} stills`);
  return parts;
}

export function footerButton(f: FooterInputs): MakeButton | null {
  const kept = f.clips.filter((c) => c.kept === true);
  const ranks = keptToMake(f.clips);
  const extra = pendingParts(f);
  if (kept.length && !ranks.length && !extra.length) {
    if (!f.madeOffered) return null;
    return { label: "See Made →", sub: `${kept.filter((c) => c.saved).length} made`, subTitle: null, title: null, disabled: false, goes: "made" };
  }
  let label: string;
  if (f.saving) label = "Making…";
  else if (ranks.length) {
    const again = ranks.every((r) => !!f.clips[r - 1].saved);
    label = `Make ${plural(ranks.length, "clip", "clips")}${again ? " again" : ""}`;
  } else if (extra.length) label = `Make ${extra.join(" + ")}`;
  else label = "Nothing kept yet";
  let sub: string;
  let subTitle: string | null = null;
  if (f.makingHighlight) {
    sub = "after the highlight";
    subTitle = "Tovu is making the highlight. Make is ready the moment it is done.";
  } else if (!kept.length) sub = "Keep a clip first";
  else {
    const total = kept.reduce((s, c) => s + (c.endS - c.startS), 0);
    sub = [timecode(total), ...(ranks.length ? extra : [])].join(" + ");
  }
  const nothing = !ranks.length && !extra.length;
  return { label, sub, subTitle, title: f.canWork ? null : BUSY_TITLE, disabled: !f.canWork || nothing, goes: "make" };
}

export interface DialogClip {
  rank: number;
  name: string;
  broll: number;
}

export interface DialogInputs {
  clips: DialogClip[];
  kept: number;
  again: boolean;
  highlights: Highlight[];
  stills: { count: number; on: boolean } | null;
  folder: string | null;
  brollOn: boolean;
  language: string;
  aiOn: boolean;
}

/** What the make sheet shows for the clips asked for (by rank). */
export function dialogInputs(
  ask: { ranks: number[]; again: boolean },
  clips: FoundClip[],
  f: { highlights: Highlight[]; stills: number; pending: boolean; brollOn: boolean; language: string; aiOn: boolean },
): DialogInputs {
  const keptClips = clips.filter((c) => c.kept === true);
  const kept = keptClips.length;
  const firstMade = clips.find((c) => c.saved?.path)?.saved?.path ?? null;
  return {
    clips: ask.ranks.map((r) => ({ rank: r, name: displayName(clips[r - 1]), broll: (clips[r - 1]?.broll ?? []).filter((b) => b.use === true).length })),
    kept,
    again: ask.again,
    // Each with its note: the length the make asks of the engine (the run's duration) and its shape.
    highlights: !ask.again && kept > 0 ? f.highlights : [],
    stills: !ask.again && kept > 0 && f.stills > 0 ? { count: f.stills, on: f.pending } : null,
    folder: firstMade ? (firstMade.split(/[\\/]/).slice(-2, -1)[0] ?? null) : null,
    brollOn: f.brollOn,
    language: f.language,
    aiOn: f.aiOn,
  };
}

export interface DialogChoice {
  clips: boolean;
  cuts: string[];
  stills: boolean;
}

export function dialogTitle(d: Pick<DialogInputs, "again" | "highlights" | "kept">): string {
  if (d.again) return "Make this clip again";
  if (d.highlights.length) return "Choose what to make";
  return `Make from ${plural(d.kept, "moment", "moments")}`;
}

const chosenAny = (c: DialogChoice) => c.clips || c.cuts.length > 0 || c.stills;

export function dialogLine(d: DialogInputs, c: DialogChoice): string | null {
  if (!chosenAny(c)) return null;
  const place = d.folder ? `Saved in “${d.folder}”` : "Saved in a folder of its own";
  const extras: string[] = [];
  const shots = d.clips.reduce((s, x) => s + x.broll, 0);
  if (d.brollOn && shots > 0) extras.push(`fetches ${plural(shots, "B-roll shot", "B-roll shots")}`);
  if (d.language && d.aiOn && c.clips) extras.push("the AI translates the captions");
  if (!extras.length) return place;
  const joined = extras.join(" and ");
  return `${place} · ${joined.charAt(0).toUpperCase()}${joined.slice(1)}`;
}

export function dialogButton(d: DialogInputs, c: DialogChoice): { label: string; disabled: boolean } {
  if (d.again) return { label: "Make again", disabled: false };
  if (!chosenAny(c)) return { label: "Make", disabled: true };
  const parts: string[] = [];
  if (c.clips) parts.push(plural(d.clips.length, "clip", "clips"));
  for (const h of d.highlights) if (c.cuts.includes(h.id)) parts.push(`the ${h.name.toLowerCase()}`);
  if (c.stills && d.stills) parts.push(`${d.stills.count} stills`);
  return { label: `Make ${joinedAnd(parts)}`, disabled: false };
}

/** Waiting steps shown under the save progress for a making request. */
export function waitingSteps(highlights: Highlight[], cuts: string[], stills: boolean): string[] {
  const steps = highlights.filter((h) => cuts.includes(h.id)).map((h) => `Making ${h.name.toLowerCase()}`);
  if (stills) steps.push("Pulling stills");
  return steps;
}

export const firstHighlightKey = (fileHash: string, answers: ProjectAnswers) => `${fileHash}:${answers.startedAt ?? 0}`;

const FIRST_PREFIX = STORED.firstCut.key;
const startedFirst = new Set<string>();

/** Whether the first highlight of this set-up already started (here or in an earlier session). */
export const firstHighlightStarted = (key: string) => startedFirst.has(key) || readText(FIRST_PREFIX + key) === "1";

export function markFirstHighlight(key: string): void {
  startedFirst.add(key);
  writeText(FIRST_PREFIX + key, "1");
}

const MOMENTS_FOR_LENGTH: Record<string, number> = { "30s": 3, "60s": 6, "90s": 8, "3m": 12 };

/** The moments the first highlight aims at, or null when it is left to the engine. */
export function firstHighlightMoments(view: { clips: FoundClip[]; chosenBy?: { picker?: string } | null }, answers: ProjectAnswers): string | null {
  if (view.chosenBy?.picker !== "ai" || answers.kind === "holiday" || answers.kind === "sport") return null;
  const count = MOMENTS_FOR_LENGTH[answers.cutLength] ?? 6;
  const best = view.clips
    .filter((c) => c.mine !== true)
    .map((c, i) => ({ c, i }))
    .sort((a, b) => (b.c.score ?? 0) - (a.c.score ?? 0) || a.i - b.i)
    .slice(0, count);
  return best.length ? best.map(({ c }) => twoDecimals(momentOf(c))).join(",") : null;
}

/** The steps of the save page: the clip being made, then what waits after it. */
export function saveChips(ranks: number, message: string | null, waiting: string[]): { label: string; state: "live" | "waiting" }[] {
  const m = /clip (\d+) of (\d+)/.exec(message ?? "");
  const live = ranks === 1 ? "Making the clip" : m ? `Making clip ${m[1]} of ${m[2]}` : "Getting ready";
  return [{ label: live, state: "live" }, ...waiting.map((label) => ({ label, state: "waiting" as const }))];
}

/** How far the save page may creep before the next clip: max(i, 1)/n of "clip i of n". */
export function saveCeiling(message: string | null): number | null {
  const m = /clip (\d+) of (\d+)/.exec(message ?? "");
  if (!m || Number(m[2]) < 1) return null;
  return Math.max(Number(m[1]), 1) / Number(m[2]);
}
