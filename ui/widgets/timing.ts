// The rules behind a clip's preview: caption groups, cut words, music parts, punch-ins,
// and the short notes that explain a clip search's outcome. Times are in seconds.
import { CAPTION_PLACES, CAPTION_SIZES, LOGO_SIZES } from "../stores/clipStyle";

export interface Word {
  startS: number;
  endS: number;
  text: string;
}

export type Range = [number, number];

export const MAX_GROUP_GAP_S = 0.45;
export const MIN_GROUP_S = 0.5;
export const HOOK_S = 3;
export const END_CARD_S = 2;
export const PUNCH_ZOOM = 1.12;
const PUNCH_IN_S = 0.3;
const PUNCH_HOLD_END_S = 2.3;
const PUNCH_OUT_S = 0.5;
const FIRST_PUNCH_S = 2.5;
const PUNCH_GAP_S = 5;
const PUNCH_TAIL_S = 2.3;
export const STAND_OUT_SCORE = 0.4;

const WORDS_PER_GROUP: Record<string, number> = { bold: 3, pop: 3, plain: 6, subtitle: 9, box: 4, karaoke: 4, one: 1 };

export function wordsPerGroup(style: string): number {
  return WORDS_PER_GROUP[style] ?? 3;
}

export function endsSentence(text: string): boolean {
  return /[.!?。！？]$/.test(text.trim());
}

export interface CaptionGroup {
  words: Word[];
  startS: number;
  endS: number;
}

export function captionGroups(words: Word[], style: string): CaptionGroup[] {
  const size = wordsPerGroup(style);
  const groups: Word[][] = [];
  let current: Word[] = [];
  let previous: Word | null = null;
  for (const word of words) {
    if (!word.text.trim()) continue;
    if (
      current.length &&
      (current.length >= size || (previous && word.startS - previous.endS > MAX_GROUP_GAP_S) || (previous && endsSentence(previous.text)))
    ) {
      groups.push(current);
      current = [];
    }
    current.push(word);
    previous = word;
  }
  if (current.length) groups.push(current);
  return groups.map((ws) => ({ words: ws, startS: ws[0].startS, endS: ws[ws.length - 1].endS }));
}

/** The group on screen at t (until the clip's end) and the index of the word being said. */
export function captionAt(groups: CaptionGroup[], t: number, endS: number): { group: CaptionGroup; word: number } | null {
  for (let i = 0; i < groups.length; i++) {
    const g = groups[i];
    const next = groups[i + 1];
    let until = Math.max(g.endS, g.startS + MIN_GROUP_S);
    if (next) until = Math.min(until, next.startS);
    until = Math.min(until, endS);
    if (t >= g.startS && t < until) {
      let word = 0;
      g.words.forEach((w, k) => {
        if (w.startS <= t) word = k;
      });
      return { group: g, word };
    }
  }
  return null;
}

const midpoint = (a: number, b: number) => (a + b) / 2;

export function isCut(startS: number, endS: number, ranges: Range[]): boolean {
  const m = midpoint(startS, endS);
  return ranges.some(([a, b]) => m >= a && m < b);
}

/** The b-roll shots in use, timed from `fromS`: 0 keeps their times in the video, the clip's start gives the preview's. */
export function usedShots(broll: readonly { atS?: number; endS?: number; what?: string; use?: boolean }[] | null | undefined, fromS: number) {
  return (broll ?? []).filter((b) => b.use === true).map((b) => ({ atS: (b.atS ?? 0) - fromS, endS: (b.endS ?? 0) - fromS, what: b.what ?? "" }));
}

export function clipWords(words: Word[], startS: number, endS: number, cutRanges: Range[] = []): Word[] {
  return words
    .filter((w) => w.endS > startS && w.startS < endS && !isCut(w.startS, w.endS, cutRanges))
    .map((w) => ({ ...w, startS: Math.max(0, w.startS - startS), endS: w.endS - startS }));
}

export function toggleCut(ranges: Range[], range: Range): Range[] {
  const m = midpoint(range[0], range[1]);
  const hit = ranges.filter(([a, b]) => m >= a && m < b);
  if (!hit.length) return [...ranges, range].sort((x, y) => x[0] - y[0]);
  const out: Range[] = [];
  for (const r of ranges) {
    if (!hit.includes(r)) {
      out.push(r);
      continue;
    }
    const [a, b] = r;
    if (range[0] - a > 0.01) out.push([a, range[0]]);
    if (b - range[1] > 0.01) out.push([range[1], b]);
  }
  return out.sort((x, y) => x[0] - y[0]);
}

/** The time within the made clip: the cut time between the start and t is left out. */
export function madeTime(t: number, startS: number, cutRanges: Range[]): number {
  let cut = 0;
  for (const [a, b] of cutRanges) {
    const from = Math.max(a, startS);
    const to = Math.min(b, t);
    if (to > from) cut += to - from;
  }
  return t - startS - cut;
}

/** Where playback jumps when t falls in a cut range. */
export function skipTo(t: number, ranges: Range[]): number | null {
  for (const [a, b] of ranges) if (t >= a && t < b - 0.02) return b;
  return null;
}

export type MusicPart = "opening" | "middle" | "ending";
const PARTS: MusicPart[] = ["opening", "middle", "ending"];

export function musicParts(lengthS: number, parts: MusicPart[] | null | undefined): Range[] {
  const chosen = parts && parts.length ? parts : PARTS;
  const third = lengthS / 3;
  const spans: Range[] = [];
  PARTS.forEach((part, i) => {
    if (!chosen.includes(part)) return;
    const span: Range = [i * third, (i + 1) * third];
    const last = spans[spans.length - 1];
    if (last && Math.abs(last[1] - span[0]) < 1e-9) last[1] = span[1];
    else spans.push(span);
  });
  return spans;
}

export function musicLevel(t: number, spans: Range[], ramp = 0.6): number {
  let level = 0;
  for (const [a, b] of spans) {
    const r = Math.max(0.05, Math.min(ramp, (b - a) / 3));
    const v = Math.min((t - a) / r, (b - t) / r);
    level = Math.max(level, Math.min(1, Math.max(0, v)));
  }
  return level;
}

export function punchInTimes(words: Word[], lengthS: number): number[] {
  const times: number[] = [];
  let previous: Word | null = null;
  let first = true;
  for (const word of words) {
    if (!word.text.trim()) continue;
    const candidate = first || (previous !== null && (word.startS - previous.endS > MAX_GROUP_GAP_S || endsSentence(previous.text)));
    first = false;
    previous = word;
    if (!candidate) continue;
    const t = word.startS;
    const last = times[times.length - 1];
    if (t >= FIRST_PUNCH_S && t <= lengthS - PUNCH_TAIL_S && (last === undefined || t - last >= PUNCH_GAP_S))
      times.push(Math.round(t * 1000) / 1000);
  }
  return times;
}

const smoothStep = (x: number) => {
  const c = Math.min(1, Math.max(0, x));
  return c * c * (3 - 2 * c);
};

export function zoomAt(punchIns: number[], t: number): number {
  let zoom = 1;
  for (const p of punchIns) {
    const d = t - p;
    if (d < 0 || d > PUNCH_HOLD_END_S + PUNCH_OUT_S) continue;
    let amount: number;
    if (d < PUNCH_IN_S) amount = smoothStep(d / PUNCH_IN_S);
    else if (d < PUNCH_HOLD_END_S) amount = 1;
    else amount = 1 - smoothStep((d - PUNCH_HOLD_END_S) / PUNCH_OUT_S);
    zoom = Math.max(zoom, 1 + (PUNCH_ZOOM - 1) * amount);
  }
  return zoom;
}

interface ClipsFileLike {
  /** The find request as the engine recorded it: any JSON, read with `askedOf`. */
  asked?: unknown;
  clips?: { mine?: unknown }[] | null;
}

/** What a clips file's find request asked for: its count (null when none), whether it asked for more, and the words looked for. */
export function askedOf(clipsFile: ClipsFileLike | null | undefined): { count: number | null; more: boolean; lookFor: string } {
  const asked = clipsFile?.asked;
  const record = asked && typeof asked === "object" && !Array.isArray(asked) ? (asked as Record<string, unknown>) : {};
  const words = typeof record.look_for === "string" ? record.look_for : typeof record.lookFor === "string" ? record.lookFor : "";
  return { count: typeof record.count === "number" ? record.count : null, more: record.more === true, lookFor: words };
}

export function foundNote(clipsFile: ClipsFileLike | null | undefined): string | null {
  const asked = askedOf(clipsFile);
  if (asked.count === null || asked.more) return null;
  const own = (clipsFile?.clips ?? []).filter((c) => c.mine !== true).length;
  if (own < 1 || own >= asked.count) return null;
  const words = asked.lookFor;
  return words.trim()
    ? `${own} of ${asked.count} found for “${words.trim()}”.`
    : `${own} of ${asked.count} found.`;
}

interface ClipJobLike {
  kind?: string;
  ok?: boolean | null;
  added?: number | null;
  withoutPeople?: boolean;
}

export function noNewNote(job: ClipJobLike | null | undefined): string | null {
  if (!job || job.kind !== "find" || job.ok !== true || job.added !== 0) return null;
  return job.withoutPeople ? "No new clips without people on screen." : "No new clips.";
}

export function lowScoreNote(clips: { score?: unknown }[]): string | null {
  const scores = clips.map((c) => c.score).filter((s): s is number => typeof s === "number");
  if (!scores.length || scores.some((s) => s >= STAND_OUT_SCORE)) return null;
  return "No stand-out moments in this video, so these are its strongest. Scores compare against every kind of video, so a calm one scores low.";
}

export function clipOrder<C extends { startS: number; new?: unknown }>(clips: C[], order: string): C[] {
  const indexed = clips.map((clip, i) => ({ clip, i }));
  if (order === "shot") indexed.sort((a, b) => a.clip.startS - b.clip.startS || a.i - b.i);
  else indexed.sort((a, b) => Number(b.clip.new === true) - Number(a.clip.new === true) || a.i - b.i);
  return indexed.map((x) => x.clip);
}


/** Caption and overlay measures as shares of the frame. */
export function captionLayout(tall: boolean, captionSize: string, captionPlace: string, logoSize?: string) {
  const s = CAPTION_SIZES[captionSize] ?? 1;
  const place = CAPTION_PLACES.find((p) => p.value === captionPlace) ?? CAPTION_PLACES[0];
  return {
    bigText: (tall ? 0.078 : 0.085) * s,
    plainText: tall ? 0.042 : 0.06,
    plainCaptionText: (tall ? 0.042 : 0.06) * s,
    smallText: (tall ? 0.032 : 0.05) * s,
    captionY: tall ? place.tall : place.wide,
    margin: 0.08,
    subtitleBottom: 0.07,
    hookTop: 0.11,
    hookMiddle: 0.4,
    logoWidth: (logoSize && LOGO_SIZES[logoSize]) || LOGO_SIZES.m,
    logoMargin: 0.04,
    endCardLogoWidth: 0.32,
    endCardLogoY: 0.42,
  };
}
