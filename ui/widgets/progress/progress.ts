// The rules of the work progress panels: the smoothed fraction, the strip's bars, the
// steps of a clip find and the texts that go with them.
import type { Moment } from "../../core/events";
import { editorScale } from "../../core/layout";

export interface StepChip {
  label: string;
  state: "live" | "done" | "waiting";
}

/** One 100 ms step of the shown fraction towards the target, creeping under a ceiling. */
export function smoothStep(shown: number, fraction: number | null, ceiling: number | null): number {
  const target = fraction ?? 0;
  if (target > shown + 0.001) return shown + Math.max(0.002, (target - shown) * 0.12);
  const cap = Math.min(0.99, ceiling !== null && ceiling > target ? ceiling - 0.01 : target + 0.06);
  return shown < cap ? Math.min(cap, shown + Math.max(0.0002, (cap - shown) * 0.002)) : shown;
}

export const percentOf = (shown: number) => Math.min(99, Math.max(0, Math.floor(shown * 100)));

export const STRIP_BARS = 220;

/** The sound's loudness over a video, 0..1 a step; a step that could not be read is null. */
export type Peaks = readonly (number | null)[];

export function stripBars(peaks: Peaks | null | undefined): number[] {
  const out: number[] = [];
  const n = peaks?.length ?? 0;
  for (let i = 0; i < STRIP_BARS; i++) {
    if (peaks && n) {
      const from = Math.floor((i * n) / STRIP_BARS);
      const to = Math.min(n, Math.floor(((i + 1) * n) / STRIP_BARS) + 1);
      let top = 0;
      for (let k = from; k < to; k++) top = Math.max(top, peaks[k] ?? 0);
      out.push(Math.min(1, Math.max(0.12, top)));
    } else {
      out.push(Math.min(1, (18 + Math.abs(Math.sin(i * 1.7) * 38 + Math.sin(i * 0.37) * 30)) / 100));
    }
  }
  return out;
}

export const FIND_STEPS = [
  { name: "Watching", stages: ["probe", "analyse"], from: 0, to: 0.55, long: "Watching the video", note: "Tovu is watching" },
  { name: "Listening", stages: ["listen"], from: 0.55, to: 0.9, long: "Listening and transcribing", note: "Tovu is listening" },
  { name: "Choosing clips", stages: ["pick"], from: 0.9, to: 1, long: "Finding the moments", note: "Tovu is choosing" },
];

export interface FindJobLike {
  stage: string | null;
  fraction: number | null;
  message: string | null;
}

export function findStep(job: FindJobLike): number | null {
  const i = FIND_STEPS.findIndex((s) => job.stage !== null && s.stages.includes(job.stage));
  return i < 0 ? null : i;
}

/** The overall fraction of a find, or null before its first stage. */
export function findOverall(job: FindJobLike): number | null {
  const i = findStep(job);
  if (i === null) return null;
  const step = FIND_STEPS[i];
  const within = job.message === "making the previews" ? 0.5 : job.stage === "analyse" ? job.fraction ?? 0 : 0;
  return step.from + (step.to - step.from) * within;
}

export function findChips(job: FindJobLike, long: boolean): StepChip[] {
  const current = findStep(job);
  return FIND_STEPS.map((s, i) => ({
    label: long ? s.long : s.name,
    state: current === null || i > current ? "waiting" : i < current ? "done" : "live",
  }));
}

export const SPEECH_MODEL_NOTE = "Getting the speech model first: about 460MB, and only the first time.";

export function findNote(job: FindJobLike): string | null {
  return job.stage === "listen" && job.message === "getting the speech model" ? SPEECH_MODEL_NOTE : null;
}

export function findStripNote(job: FindJobLike, foundCount: number, revealed: number, maybe: Moment[] | null): string {
  if (revealed > 0) return `${foundCount} clip${foundCount === 1 ? "" : "s"} found`;
  const i = findStep(job);
  if (i === 2 && maybe && maybe.length) return `Choosing from ${maybe.length} likely moments`;
  return i === null ? "Tovu is watching" : FIND_STEPS[i].note;
}

export function momentLabel(m: Moment, timecode: (s: number) => string): string {
  return m.title ?? `A moment at ${timecode(m.startS)}`;
}

/** A rate mark of the "analyse" stage, for the remaining time of a find. */
export interface RateMark {
  at: number;
  fraction: number;
}

export function nextMark(mark: RateMark | null, fraction: number, now: number): RateMark {
  return !mark || fraction < mark.fraction ? { at: now, fraction } : mark;
}

export function remainingFromMark(mark: RateMark | null, fraction: number, now: number): number | null {
  if (!mark) return null;
  const df = fraction - mark.fraction;
  const dt = (now - mark.at) / 1000;
  if (df < 0.02 || dt < 2) return null;
  return Math.round((1 - fraction) / (df / dt));
}

export const METER_BARS = 56;

/** The bars of the meter: "head" at the overall's place, "on" before it, "off" after. */
export function meterBars(overall: number | null): ("head" | "on" | "off")[] {
  const head = overall === null ? -1 : Math.round(Math.min(1, Math.max(0, overall)) * (METER_BARS - 1));
  return Array.from({ length: METER_BARS }, (_v, i) => (i === head ? "head" : i < head ? "on" : "off"));
}

export function savingTitle(ranks: number, message: string | null): string {
  if (ranks === 1) return "Saving the clip";
  return message && message.startsWith("clip ") ? `Saving ${message}` : "Getting ready";
}

/** Ghost tile width on the clips screen: by the clip shape's aspect and the window. */
export function ghostWidth(aspect: number, windowWidth: number): number {
  const base = aspect < 0.8 ? 190 : aspect < 1.2 ? 230 : 300;
  return base * editorScale(windowWidth);
}

export function capitalised(text: string): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}
