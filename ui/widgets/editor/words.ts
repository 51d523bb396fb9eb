// The rules of the words editor and the trim timeline: filler words, what can be cut and
// what is cut, paragraphs of the transcript, pressing a word, and the trim handles.
import { isCut, toggleCut, type Range } from "../timing";

export interface TimedWord {
  startS: number;
  endS: number;
  text: string;
}

export interface Pause {
  startS: number;
  endS: number;
}

const FILLERS = new Set(["um", "uh", "erm", "er", "ah", "hmm", "mm", "like", "basically", "literally"]);

export const isFiller = (text: string) => FILLERS.has(text.toLowerCase().replace(/[^a-z]/g, ""));

export const MIN_CLIP_S = 3;

const counted = (n: number, noun: string) => `${n} ${noun}${n === 1 ? "" : "s"}`;

export interface CutSummary {
  line: string;
  action: "Cut them" | "Put it all back" | "Put every word back";
}

/** What the editor offers to cut, or what it has cut; null when neither. */
export function cutSummary(words: TimedWord[], pauses: Pause[], startS: number, endS: number, cuts: Range[]): CutSummary | null {
  const inWords = words.filter((w) => w.endS > startS && w.startS < endS);
  const inPauses = pauses.filter((p) => p.startS >= startS && p.endS <= endS);
  const fillers = inWords.filter((w) => isFiller(w.text) && !isCut(w.startS, w.endS, cuts)).length;
  const open = inPauses.filter((p) => !isCut(p.startS, p.endS, cuts)).length;
  const cutWords = inWords.filter((w) => isCut(w.startS, w.endS, cuts)).length;
  const cutPauses = inPauses.filter((p) => isCut(p.startS, p.endS, cuts)).length;
  if (fillers || open) {
    const parts = [fillers ? counted(fillers, "filler word") : "", open ? counted(open, "long pause") : ""].filter(Boolean);
    return { line: `${parts.join(" and ")} Tovu can cut`, action: "Cut them" };
  }
  if (cutWords || cutPauses) {
    const parts = [cutWords ? counted(cutWords, "word") : "", cutPauses ? counted(cutPauses, "pause") : ""].filter(Boolean);
    return { line: `${parts.join(" and ")} cut`, action: cutPauses ? "Put it all back" : "Put every word back" };
  }
  return null;
}

/** "Cut them": every filler and long pause of the clip added to the cut list. */
export function cutAll(words: TimedWord[], pauses: Pause[], startS: number, endS: number, cuts: Range[]): Range[] {
  let out = cuts;
  for (const w of words) if (w.endS > startS && w.startS < endS && isFiller(w.text) && !isCut(w.startS, w.endS, out)) out = toggleCut(out, [w.startS, w.endS]);
  for (const p of pauses) if (p.startS >= startS && p.endS <= endS && !isCut(p.startS, p.endS, out)) out = toggleCut(out, [p.startS, p.endS]);
  return out;
}

export interface Paragraph {
  at: number;
  inside: boolean;
  words: TimedWord[];
}

const PARAGRAPH_WORDS = 22;
const endsSentence = (text: string) => /[.?!]["'”’]?$/.test(text);
const endsClause = (text: string) => /[,;:]$/.test(text);

export function paragraphs(words: TimedWord[], startS: number, endS: number): Paragraph[] {
  const out: Paragraph[] = [];
  const inside = (w: TimedWord) => w.endS > startS && w.startS < endS;
  words.forEach((w, i) => {
    const last = out[out.length - 1];
    const before = i > 0 ? words[i - 1] : null;
    const silence = before ? w.startS - before.endS : 0;
    let fresh = !last || inside(w) !== last.inside || silence > 1.4;
    if (!fresh && before) {
      if (endsSentence(before.text) && (silence > 0.25 || last.words.length >= PARAGRAPH_WORDS)) fresh = true;
      else if (last.words.length >= PARAGRAPH_WORDS && endsClause(before.text)) fresh = true;
    }
    if (fresh) out.push({ at: w.startS - startS, inside: inside(w), words: [w] });
    else last.words.push(w);
  });
  return out;
}

/** A paragraph's time from the clip start: m:ss, with "−" when over 0.5 s before the start. */
export function paragraphTime(at: number): string {
  const s = Math.floor(Math.abs(at));
  const text = `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
  return at < -0.5 ? `−${text}` : text;
}

export type PressMode = "cut" | "edge";

export type WordPress =
  | { kind: "cut"; cuts: Range[] }
  | { kind: "edge"; startS?: number; endS?: number; show: number }
  | { kind: "none" };

/** What pressing a word does in the chosen mode. */
export function pressWord(w: TimedWord, mode: PressMode, clip: { startS: number; endS: number; lo: number; hi: number }, cuts: Range[]): WordPress {
  const inside = w.endS > clip.startS && w.startS < clip.endS;
  if (mode === "cut" && inside) return { kind: "cut", cuts: toggleCut(cuts, [w.startS, w.endS]) };
  if (w.startS < clip.lo - 0.05 || w.endS > clip.hi + 0.05) return { kind: "none" };
  if (w.startS < (clip.startS + clip.endS) / 2) {
    const startS = Math.max(clip.lo, w.startS);
    return { kind: "edge", startS, show: w.startS };
  }
  return { kind: "edge", endS: Math.min(clip.hi, w.endS), show: Math.max(w.startS, w.endS - 0.5) };
}

/** The index of the word after which a pause is shown: the one whose middle is last before the pause's. */
export function pauseAfter(words: TimedWord[], pause: Pause): number | null {
  const m = (pause.startS + pause.endS) / 2;
  for (let i = 0; i + 1 < words.length; i++) {
    const a = (words[i].startS + words[i].endS) / 2;
    const b = (words[i + 1].startS + words[i + 1].endS) / 2;
    if (m >= a && m < b) return i;
  }
  return null;
}

export const TRIM_BARS = 120;

/** The trim timeline's waveform heights (2..84 out of 100), or none without peaks; the first peak starts at `fromS`. */
export function trimBars(peaks: (number | null)[] | null | undefined, rate: number, lo: number, hi: number, fromS = 0): number[] {
  if (!peaks || !peaks.length || !(rate > 0)) return [];
  const span = Math.max(0.1, hi - lo);
  const bars: number[] = [];
  for (let i = 0; i < TRIM_BARS; i++) {
    const from = Math.floor((lo - fromS + (span * i) / TRIM_BARS) * rate);
    const to = Math.max(from + 1, Math.floor((lo - fromS + (span * (i + 1)) / TRIM_BARS) * rate));
    let top = 0;
    for (let k = Math.max(0, from); k < Math.min(peaks.length, to); k++) top = Math.max(top, peaks[k] ?? 0);
    bars.push(Math.max(2, top * 84));
  }
  return bars;
}

const tenth = (s: number) => Math.round(s * 10) / 10;

/** The time under a pointer on the track, clamped and rounded to 0.1 s. */
export function trackTime(x: number, left: number, width: number, lo: number, hi: number): number {
  const span = Math.max(0.1, hi - lo);
  const f = width > 0 ? Math.min(1, Math.max(0, (x - left) / width)) : 0;
  return tenth(lo + f * span);
}

/** The range after dragging one handle to t: the clip stays at least 3 s long. */
export function dragTo(which: "start" | "end", t: number, range: { startS: number; endS: number }): { startS: number; endS: number } {
  if (which === "start") return { startS: Math.min(t, range.endS - MIN_CLIP_S), endS: range.endS };
  return { startS: range.startS, endS: Math.max(t, range.startS + MIN_CLIP_S) };
}

/** The clip's words as the clips view gives them: [start, end, text] triples. */
export function readWords(value: unknown): TimedWord[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((w): w is [number, number, string] => Array.isArray(w) && typeof w[0] === "number" && typeof w[1] === "number" && typeof w[2] === "string")
    .map(([startS, endS, text]) => ({ startS, endS, text }));
}

/** Spans of the clips view ([start, end] pairs). */
export function readSpans(value: unknown): Range[] {
  if (!Array.isArray(value)) return [];
  return value.filter((s): s is [number, number] => Array.isArray(s) && typeof s[0] === "number" && typeof s[1] === "number").map(([a, b]) => [a, b] as Range);
}
