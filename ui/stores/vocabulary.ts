// The set-up sentence's words: kinds of video, what to make, what to look for, and the
// option lists of clips and highlights.
import { captionStylesNamed, FOCUS_WORDS, JOIN_WORDS, SHAPE } from "../core/contract";

export type Kind = "vlog" | "holiday" | "sport" | "esports" | "podcast" | "interview";
export type Make = "clips" | "cut" | "both";

export interface KindInfo {
  value: Kind;
  label: string;
  clipKind: string | null;
  preset: string;
  make: Make;
}

export const KINDS: KindInfo[] = [
  { value: "vlog", label: "a vlog", clipKind: "vlog", preset: "balanced", make: "both" },
  { value: "holiday", label: "a holiday video", clipKind: null, preset: "auto", make: "cut" },
  { value: "sport", label: "a sports or action video", clipKind: "sport", preset: "action", make: "cut" },
  { value: "esports", label: "an e-sports video", clipKind: "stream", preset: "balanced", make: "both" },
  { value: "podcast", label: "a podcast", clipKind: "podcast", preset: "speech", make: "clips" },
  { value: "interview", label: "an interview", clipKind: "interview", preset: "speech", make: "clips" },
];

export const ALL_KINDS = KINDS.map((k) => k.value);
const KIND_ALIASES: Record<string, Kind> = { stream: "vlog", talk: "podcast", auto: "vlog" };

/** A stored or guessed kind value as a known kind, or null. */
export function knownKind(value: unknown): Kind | null {
  if (typeof value !== "string") return null;
  if ((ALL_KINDS as string[]).includes(value)) return value as Kind;
  return KIND_ALIASES[value] ?? null;
}

/** A kind value read the way stored answers are: anything unknown is the first kind. */
export function readKind(value: unknown): Kind {
  return knownKind(value) ?? KINDS[0].value;
}

export function kindInfo(kind: Kind): KindInfo {
  return KINDS.find((k) => k.value === kind) ?? KINDS[0];
}

export const makesClips = (make: Make) => make !== "cut";
export const makesCut = (make: Make) => make !== "clips";

export interface FocusInfo {
  value: string;
  label: string;
  note: string | null;
}

const FOCUS_TEXT: Record<string, Omit<FocusInfo, "value">> = {
  "": { label: "the strongest moments", note: null },
  funny: { label: "the funniest bits", note: "Laughter and loud, sudden moments. With Tovu AI it looks for the jokes themselves." },
  stories: { label: "stories", note: null },
  advice: { label: "advice and how-tos", note: null },
  action: { label: "the action", note: "Where the most is moving: the big plays." },
  reactions: { label: "the reactions", note: "Cheers, laughter and celebrations, found by their sound." },
  quiet: { label: "the quiet moments", note: "Calm, steady, sharp stretches: scenery and the moments in between." },
};

/** The strongest moments (no focus word), then every focus a highlight run takes, in the contract's order. */
export const FOCUSES: FocusInfo[] = ["", ...FOCUS_WORDS.process].map((value) => ({ value, ...FOCUS_TEXT[value] }));

const FOCUS_BY_KIND: Record<Kind, string[]> = {
  podcast: ["", "funny", "stories", "advice"],
  interview: ["", "stories", "advice", "funny"],
  vlog: ["", "funny", "stories", "advice", "reactions"],
  holiday: ["", "funny", "action", "quiet"],
  sport: ["", "action", "reactions", "funny"],
  esports: ["", "action", "reactions", "funny"],
};

export function focusesFor(kind: string): FocusInfo[] {
  const offered = FOCUS_BY_KIND[kind as Kind];
  if (!offered) return FOCUSES.slice();
  return offered.map((value) => FOCUSES.find((f) => f.value === value) as FocusInfo);
}

export function focusOffered(kind: string, focus: string): boolean {
  return focusesFor(kind).some((f) => f.value === focus);
}

export const isKnownFocus = (focus: unknown) => typeof focus === "string" && FOCUSES.some((f) => f.value === focus);

export const OWN_WORDS_EXAMPLES: Record<Kind, string> = {
  podcast: "advice about mixing",
  interview: "the best stories",
  vlog: "the big reveal",
  holiday: "the kids laughing",
  sport: "the goals and big saves",
  esports: "the clutch plays",
};

export interface Option<T = string> {
  value: T;
  label: string;
}

export const CLIP_LENGTHS: (Option & { spoken?: string })[] = [
  { value: "auto", label: "auto", spoken: "of any length" },
  { value: "30s", label: "under 30s" },
  { value: "60s", label: "under 60s" },
  { value: "90s", label: "under 90s" },
];

export const CLIP_COUNTS: Option<number>[] = [
  { value: 30, label: "auto" },
  { value: 5, label: "5" },
  { value: 10, label: "10" },
  { value: 15, label: "15" },
];

export const CLIP_SHAPES: Option[] = [
  { value: SHAPE.tall, label: `vertical ${SHAPE.tall}` },
  { value: SHAPE.square, label: `square ${SHAPE.square}` },
  { value: SHAPE.wide, label: `wide ${SHAPE.wide}` },
];

/** A highlight is made as shot unless asked otherwise, so that comes first. */
export const CUT_SHAPES: Option[] = [{ value: SHAPE.source, label: "as shot" }, ...CLIP_SHAPES];

/** The caption styles the set-up sentence offers, as the contract lists them. */
export const SET_UP_CAPTIONS = captionStylesNamed(["bold", "pop", "plain", "none"]);

const CAPTION_WORDS: Record<string, string> = {
  bold: "bold captions",
  pop: "word-pop captions",
  plain: "plain captions",
  none: "no captions",
};

/** The same choices as fragments of the set-up sentence ("… with bold captions"). */
export const CAPTION_PHRASES: Option[] = SET_UP_CAPTIONS.map(({ value }) => ({ value, label: CAPTION_WORDS[value] }));

export const CUT_LENGTHS: Option[] = [
  { value: "auto", label: "Auto" },
  { value: "30s", label: "30s" },
  { value: "60s", label: "1m" },
  { value: "90s", label: "1m 30s" },
  { value: "3m", label: "3m" },
];

const JOIN_LABELS: Record<string, string> = { cut: "cuts", fade: "fades" };
export const JOINS: Option[] = JOIN_WORDS.values.map((value) => ({ value, label: JOIN_LABELS[value] }));

export const STILLS: Option<number>[] = [
  { value: 0, label: "no stills" },
  { value: 6, label: "6 stills" },
  { value: 12, label: "12 stills" },
  { value: 24, label: "24 stills" },
];

export const cutLengthLabel = (value: string) => CUT_LENGTHS.find((o) => o.value === value)?.label ?? value;

/** Seconds of a length text such as "30s" or "3m"; null for "auto" or anything else. */
export function lengthSeconds(value: string): number | null {
  const match = /^(\d+(?:\.\d+)?)(s|m)$/.exec(value);
  if (!match) return null;
  return Number(match[1]) * (match[2] === "m" ? 60 : 1);
}

/** The highlight length that fits a video of the given length. */
export function fitLength(cutLength: string, videoS: number): string {
  const tooLong = (value: string) => {
    const s = lengthSeconds(value);
    return videoS > 0 && s !== null && s >= videoS - 1;
  };
  if (cutLength === "auto" || !tooLong(cutLength)) return cutLength;
  const fitting = CUT_LENGTHS.filter((o) => o.value !== "auto" && !tooLong(o.value))
    .map((o) => o.value)
    .sort((a, b) => (lengthSeconds(b) ?? 0) - (lengthSeconds(a) ?? 0));
  return fitting[0] ?? `${Math.max(3, Math.floor(0.6 * videoS))}s`;
}

/** Families a kind guess names, with the kinds that belong to them. */
const FAMILIES: Record<string, Kind[]> = {
  talking: ["podcast", "interview"],
  "moving-talk": ["vlog"],
  screen: ["vlog", "esports"],
  action: ["sport", "holiday", "esports"],
  quiet: ["holiday", "vlog", "sport"],
};

const TALKING: Kind[] = ["podcast", "interview"];


/**
 * What the page reads of the engine's guess. `guess_kind` passes the engine's own object on
 * whole (its type is open), so each member is checked where it is read.
 */
export type KindGuess = { guess?: unknown; family?: unknown; confident?: unknown };

/** Turns the engine's guess into one of the kinds the user films. */
export function kindFromGuess(guess: KindGuess, userKinds: Kind[]): Kind {
  const kinds = userKinds.length ? userKinds : (["vlog"] as Kind[]);
  const guessed = knownKind(guess.guess);
  if (!guessed) return kinds[0];
  if (kinds.includes(guessed)) return guessed;
  if (TALKING.includes(guessed)) return kinds.find((k) => TALKING.includes(k)) ?? guessed;
  if (guess.confident === true) return guessed;
  const family = FAMILIES[typeof guess.family === "string" ? guess.family : ""] ?? [];
  return kinds.find((k) => family.includes(k)) ?? guessed;
}

/** The moment paces of highlights, as the settings offer them; empty means the settings' default. */
export const PACES: Option[] = [
  { value: "auto", label: "Auto" },
  { value: "snappy", label: "Snappy ~1s" },
  { value: "standard", label: "Standard ~5s" },
  { value: "long", label: "Long ~10s" },
  { value: "extended", label: "Extended ~30s" },
  { value: "mixed", label: "Varied" },
];
