// The rules of the Set up screen: the words of its sentence, what blocks a start, the
// button's text, the cost line, the meta line and the previews of what will be made.
import type { SetUpDraft } from "../../stores/videoPages";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import {
  CLIP_LENGTHS, CUT_LENGTHS, cutLengthLabel, focusesFor, focusOffered, JOINS, kindInfo, lengthSeconds, makesClips, makesCut, PACES,
  type Kind, type Make,
} from "../../stores/vocabulary";
import { durationLabel } from "../../core/format";

export type WordKey = "focus" | "kind" | "cast" | "clips" | "cut" | "stills";

/** Blanks collapsed; a text past the limit cut at a late blank or at the limit, with "…". */
export function shorten(text: string, limit: number): string {
  const clean = text.replace(/\s+/g, " ").trim();
  if (clean.length <= limit) return clean;
  const blank = clean.lastIndexOf(" ", limit);
  const cut = blank > limit / 2 ? clean.slice(0, blank) : clean.slice(0, limit);
  return cut.replace(/[\s,.;:]+$/, "") + "…";
}

export function focusWord(answers: ProjectAnswers, ai: boolean): { text: string; title?: string } {
  const own = (answers.describe ?? "").trim();
  if (ai && own) return { text: `“${shorten(own, 28)}”`, title: own };
  const offered = focusesFor(answers.kind).find((f) => f.value === answers.focus) ?? focusesFor(answers.kind)[0];
  return { text: offered.label };
}

export const withoutArticle = (label: string) => label.replace(/^(a|an) /, "");

export function kindWord(kind: Kind, guessing: boolean): string {
  return guessing ? "video…" : withoutArticle(kindInfo(kind).label);
}

export function castWord(answers: ProjectAnswers, pickedCount: number, pickerLabel: string): string {
  return pickedCount === 0 && answers.noPeople ? "no people" : pickerLabel;
}

export function clipsWord(answers: ProjectAnswers): string {
  if (!makesClips(answers.make)) return "clips";
  const count = answers.count === 30 ? "clips" : `${answers.count} clips`;
  const length = CLIP_LENGTHS.find((l) => l.value === answers.length);
  return `${count} ${length?.spoken ?? length?.label ?? answers.length}`;
}

export function highlightWord(answers: ProjectAnswers): string {
  if (!makesCut(answers.make)) return "a highlight";
  const name = (answers.name ?? "").trim();
  if (answers.cutLength === "auto") return name ? `“${shorten(name, 20)}”` : "a highlight";
  const label = cutLengthLabel(answers.cutLength);
  return name ? `“${name}”, ${label}` : `a ${label} highlight`;
}

export const stillsWord = (answers: ProjectAnswers) => (answers.stills > 0 ? `${answers.stills} stills` : "stills");

export interface SentenceItem {
  key: "clips" | "cut" | "stills";
  text: string;
  on: boolean;
}

export function sentenceItems(answers: ProjectAnswers): SentenceItem[] {
  return [
    { key: "clips", text: clipsWord(answers), on: makesClips(answers.make) },
    { key: "cut", text: highlightWord(answers), on: makesCut(answers.make) },
    { key: "stills", text: stillsWord(answers), on: answers.stills > 0 },
  ];
}

/** ", " between items and " and " before the last. */
export const joinerBefore = (i: number, count: number) => (i === 0 ? "" : i === count - 1 ? " and " : ", ");

export const BLOCK_MISSING = "Can't find this video. Reconnect its drive.";
export const BLOCK_HERE = "Already working on this video.";
export const BLOCK_BUSY = "Busy with another video.";
export const HINT = "Every underlined word is a choice. Click one to change it.";

export interface BusyFacts {
  paths: string[];
  fileMissing: boolean;
  runFileHash: string | null;
  runRunning: boolean;
  clipJobFileHash: string | null;
  clipJobRunning: boolean;
  engineBusy: boolean;
  /** The engine works for this video beside its run and clip job (a remake of its highlight, a swap of a still). */
  engineHere: boolean;
}

export function blockReason(fileHash: string, f: BusyFacts): string | null {
  if (!f.paths.length || f.fileMissing) return BLOCK_MISSING;
  if ((f.runRunning && f.runFileHash === fileHash) || (f.clipJobRunning && f.clipJobFileHash === fileHash) || f.engineHere) return BLOCK_HERE;
  if (f.runRunning || f.clipJobRunning || f.engineBusy) return BLOCK_BUSY;
  return null;
}

export function startLabel(answers: ProjectAnswers, clipCount: number, highlightExists: boolean): string {
  if (makesClips(answers.make) && clipCount > 0) return "Find new clips";
  return highlightExists ? "Find the moments again" : "Find the moments";
}

/** Credits of Tovu AI a set-up is likely to use: 20 an hour for clips, 45 for a highlight. */
export function creditEstimate(durationS: number, answers: Pick<ProjectAnswers, "make">): number {
  const perHour = (makesClips(answers.make) ? 20 : 0) + (makesCut(answers.make) ? 45 : 0);
  if (!perHour) return 0;
  return Math.max(1, Math.round((perHour * Math.max(0, durationS)) / 3600));
}

/** The start button's title; what is left this month is said once the pass status is known. */
export function creditTitle(estimate: number, left: number | null): string {
  const about = `About ${estimate} Tovu AI credit${estimate === 1 ? "" : "s"}, from the video's length`;
  return left === null ? about : `${about} · ${left} left this month`;
}

export const creditShortfall = (estimate: number, left: number) => `Needs about ${estimate} credits · ${left} left this month`;
export const CREDIT_NOTE = "An estimate from the video's length. Credits come back on the 1st.";

export function resolutionWord(width: number, height: number): string {
  const long = Math.max(width, height);
  if (long >= 3800) return "4K";
  if (long >= 2500) return "1440p";
  if (long >= 1900) return "1080p";
  if (long >= 1200) return "720p";
  return `${width} × ${height}`;
}

export function metaLine(durationS: number, width: number, height: number, videos: number): string {
  const parts = [durationLabel(durationS)];
  if (width > 0 && height > 0) parts.push(resolutionWord(width, height));
  if (videos > 1) parts.push(`${videos} videos`);
  return parts.join(" · ") + " · Stays on this computer";
}

const PEOPLE_WORDS =
  /(^|[^\p{L}\p{N}])(faces?|people|persons?|anyone|anybody|nobody|no[ -]one|strangers?|only (the )?(dogs?|dog's|pets?|animals?|cats?))(?=$|[^\p{L}\p{N}])/iu;

/** Whether own words speak of people (which words can't pick; Featuring does). */
export function speaksOfPeople(words: string): boolean {
  return PEOPLE_WORDS.test(words.replace(/[\u2018\u2019]/g, "'"));
}

export function peopleWarning(answers: ProjectAnswers, ai: boolean): string | null {
  if (!ai || !makesCut(answers.make) || answers.noPeople) return null;
  return speaksOfPeople(answers.describe ?? "") ? "Words can't pick faces. Use Featuring above." : null;
}

/** The length choices of the highlight panel, with those the video can't hold disabled. */
export function cutLengthChoices(videoS: number): { value: string; label: string; disabled: boolean }[] {
  return CUT_LENGTHS.map((o) => {
    const s = lengthSeconds(o.value);
    return { ...o, disabled: videoS > 0 && s !== null && s >= videoS - 1 };
  });
}

export const clipTileCount = (count: number) => (count === 30 ? 4 : Math.min(6, Math.max(2, Math.round(count / 2.5))));

export function highlightPreviewLabel(cutLength: string): string {
  return cutLength === "auto" ? "Highlight, as long as Tovu makes it" : `${cutLengthLabel(cutLength)} highlight`;
}

export function highlightPreviewLine(pace: string, joins: string): string {
  const paceText = !pace || pace === "auto" ? "Tovu sets the pace" : `${(PACES.find((p) => p.value === pace)?.label ?? "Standard ~5s")} moments`;
  return `${paceText}, joined with ${(JOINS.find((j) => j.value === joins) ?? JOINS[0]).label}`;
}

const SHOTS: Record<string, number[]> = {
  snappy: new Array(12).fill(420),
  standard: new Array(8).fill(1150),
  long: new Array(5).fill(2000),
  extended: new Array(3).fill(3200),
  mixed: [520, 1700, 900, 2400, 700, 1300],
};

/** Shot lengths in ms of the highlight preview for a pace (standard when unknown or auto). */
export const shotLengths = (pace: string) => SHOTS[pace] ?? SHOTS.standard;
export const fadeMs = (shotMs: number) => Math.min(520, 0.7 * shotMs);

const BAR_SCALE: Record<string, number> = { "30s": 0.7, "60s": 0.85, "90s": 1, "3m": 1.15 };
export const barScale = (cutLength: string) => BAR_SCALE[cutLength] ?? 0.85;

export const stillLayers = (stills: number) => Math.max(1, Math.round(stills / 6));

/** Choosing a word's value, with the kind's knock-on changes. */
export function choose(answers: ProjectAnswers, key: keyof ProjectAnswers, value: unknown): ProjectAnswers {
  const next = { ...answers, [key]: value } as ProjectAnswers;
  if (key === "kind") {
    const kind = value as Kind;
    if (!answers.madeChosen) next.make = kindInfo(kind).make;
    if (next.focus && !focusOffered(kind, next.focus)) next.focus = "";
  }
  if (key === "make") next.madeChosen = true;
  return next;
}

/** A stored value as a pick compares it: JSON text, or nothing when not stored. */
export const storedValue = (stored: Record<string, unknown> | null, key: string): string | undefined =>
  stored && key in stored ? JSON.stringify(stored[key]) : undefined;

/** The answers the user picked on Set up that still hold: those no other screen has stored anew since. */
export function picksInForce(stored: Record<string, unknown> | null, d: Pick<SetUpDraft, "picked" | "over">): Partial<ProjectAnswers> {
  return Object.fromEntries(Object.entries(d.picked).filter(([key]) => storedValue(stored, key) === d.over[key])) as Partial<ProjectAnswers>;
}

/**
 * The answers Set up shows: those read now (stored, else fresh from the settings), with no
 * further highlights, the kind and make found on opening, then the user's last word on each
 * answer they touched there. What to make follows a kind picked or guessed unless the answers
 * say the make was chosen. The highlight's shape picked here is its look's shape too, as the
 * highlight editor keeps them, so a look made earlier does not make it in another shape.
 */
export function shapedAnswers(
  read: ProjectAnswers, stored: Record<string, unknown> | null, d: Pick<SetUpDraft, "found" | "picked" | "over"> & { guessedMake?: boolean },
): ProjectAnswers {
  const picked = picksInForce(stored, d);
  const answers: ProjectAnswers = { ...read, extraCuts: [], ...d.found, ...picked };
  if (("kind" in picked || d.guessedMake) && !answers.madeChosen) answers.make = kindInfo(answers.kind).make;
  const look = answers.cutLook;
  if ("cutShape" in picked && look && typeof look === "object" && !Array.isArray(look)) answers.cutLook = { ...look, shape: answers.cutShape };
  return answers;
}

/** The make with one item switched; null when that would leave nothing to make. */
export function switchItem(make: Make, item: "clips" | "cut", on: boolean): Make | null {
  const clips = item === "clips" ? on : makesClips(make);
  const cut = item === "cut" ? on : makesCut(make);
  if (!clips && !cut) return null;
  return clips && cut ? "both" : clips ? "clips" : "cut";
}

export const NEEDS_ONE = "Tovu needs clips or a highlight to make.";

/** What an opening with clips or a highlight already made says of kind and make. */
export function kindAndMakeFromWork(askedKind: unknown, clipCount: number, hasHighlight: boolean, kinds: { value: Kind; clipKind: string | null }[]): { kind: Kind | null; make: Make } {
  const match = kinds.find((k) => k.clipKind !== null && k.clipKind === askedKind);
  const make: Make = clipCount > 0 && hasHighlight ? "both" : clipCount > 0 ? "clips" : "cut";
  return { kind: match?.value ?? null, make };
}

export function usedPartLine(fromS: number | null | undefined, toS: number | null | undefined, durationS: number, timecode: (s: number) => string): string | null {
  const hasFrom = typeof fromS === "number";
  const hasTo = typeof toS === "number";
  if (!hasFrom && !hasTo) return null;
  return `Using ${timecode(hasFrom ? (fromS as number) : 0)} to ${timecode(hasTo ? (toS as number) : durationS)} of the video ·`;
}
