// The first run's sentence of choices: what the user starts with, the steps it asks, the
// words of the sentence, the choices and notes of each step, and the preferences it writes.
import type { Preferences } from "../../commands/settings";
import { fileName } from "../../core/format";
import type { ProjectDefaults } from "../../stores/projectAnswers";
import { aiOn, type SettingsView } from "../../stores/settings";
import {
  CLIP_LENGTHS, CUT_LENGTHS, KINDS, SET_UP_CAPTIONS, STILLS, kindInfo, knownKind, makesClips, makesCut,
  type Kind, type Make,
} from "../../stores/vocabulary";

export type Step = "make" | "film" | "clipLen" | "caps" | "cutLen" | "stills" | "watch" | "ai";

export interface Choices {
  make: Make;
  kinds: Kind[];
  kindsGuessed: boolean;
  clipLen: string;
  caps: string;
  cutLen: string;
  stills: number;
  watch: string | null;
  ai: boolean;
}

const CLIP_LEN_VALUES = CLIP_LENGTHS.map((o) => o.value);
const CAPS_VALUES = SET_UP_CAPTIONS.map((s) => s.value);
const CUT_LEN_VALUES = CUT_LENGTHS.map((o) => o.value);
const STILLS_VALUES = STILLS.map((o) => o.value);

const oneOf = <T>(values: readonly T[], value: unknown, fallback: T): T =>
  values.includes(value as T) ? (value as T) : fallback;

/** What the sentence starts with: the stored defaults and settings where they hold a valid choice. */
export function startChoices(settings: SettingsView | null | undefined, defaults: ProjectDefaults): Choices {
  const mainKind: Kind = defaults.kind ?? (settings?.defaultMode === "creator" ? "podcast" : "holiday");
  const storedKinds = (defaults.kinds ?? []).map(knownKind).filter((k): k is Kind => k !== null);
  const style = settings?.clipStyle;
  return {
    make: defaults.madeChosen && defaults.make ? defaults.make : kindInfo(mainKind).make,
    kinds: storedKinds.length ? storedKinds : [mainKind],
    kindsGuessed: !defaults.kinds?.length,
    clipLen: oneOf(CLIP_LEN_VALUES, style?.length, "auto"),
    caps: oneOf(CAPS_VALUES, style?.captions, "bold"),
    cutLen: oneOf(CUT_LEN_VALUES, settings?.defaultLength, "auto"),
    stills: settings?.defaultOutput === "video" ? 0 : oneOf(STILLS_VALUES, settings?.defaultStills, 12),
    watch: null,
    ai: aiOn(settings),
  };
}

/** The fields of the choices each step sets. */
const STEP_FIELDS: Record<Step, (keyof Choices)[]> = {
  make: ["make"],
  film: ["kinds", "kindsGuessed"],
  clipLen: ["clipLen"],
  caps: ["caps"],
  cutLen: ["cutLen"],
  stills: ["stills"],
  watch: ["watch"],
  ai: ["ai"],
};

/** The fields the user picked, each with what the settings and defaults gave for it then (as JSON text). */
export type Picks = Partial<Record<keyof Choices, { value: unknown; over: string }>>;

/** Records a pick on a step: that step's fields of the choices it gives, over the start as it is now. */
export function withPick(picks: Picks, step: Step, next: Choices, start: Choices): Picks {
  const added = Object.fromEntries(STEP_FIELDS[step].map((key) => [key, { value: next[key], over: JSON.stringify(start[key]) }]));
  return { ...picks, ...added };
}

/**
 * The choices shown: the start as the settings and defaults give it now, with what the user
 * picked over it. A field stored anew elsewhere since it was picked takes the newer value.
 */
export function withPicks(start: Choices, picks: Picks): Choices {
  const shown: Record<string, unknown> = { ...start };
  for (const [key, pick] of Object.entries(picks)) {
    if (pick && pick.over === JSON.stringify(start[key as keyof Choices])) shown[key] = pick.value;
  }
  return shown as unknown as Choices;
}

export function stepsFor(make: Make): Step[] {
  return [
    "make",
    "film",
    ...(makesClips(make) ? (["clipLen", "caps"] as Step[]) : []),
    ...(makesCut(make) ? (["cutLen", "stills"] as Step[]) : []),
    "watch",
    "ai",
  ];
}

export const QUESTIONS: Record<Step, string> = {
  make: "What do you mostly make?",
  film: "What do you usually film?",
  clipLen: "How long should a clip run?",
  caps: "How should the words look?",
  cutLen: "How long should a highlight run?",
  stills: "How many stills?",
  watch: "Should Tovu watch a folder for new videos?",
  ai: "Who picks the moments?",
};

/** "a holiday video" → "holiday videos". */
export function kindPlural(kind: Kind): string {
  return kindInfo(kind).label.replace(/^an? /, "") + "s";
}

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
const captionName = (caps: string) => SET_UP_CAPTIONS.find((s) => s.value === caps)?.label ?? caps;
const cutLenLabel = (value: string) => CUT_LENGTHS.find((o) => o.value === value)?.label ?? value;
const stillsLabel = (n: number) => STILLS.find((o) => o.value === n)?.label ?? `${n} stills`;

export function filmWord(kinds: Kind[]): string {
  if (!kinds.length) return "anything I film";
  if (kinds.length === 1) return `my ${kindPlural(kinds[0])}`;
  if (kinds.length === 2) return `my ${kindPlural(kinds[0])} and ${kindPlural(kinds[1])}`;
  return `my ${kindPlural(kinds[0])} and ${kinds.length - 1} more`;
}

/** The word of the sentence that stands for a step's choice. */
export function wordOf(step: Step, c: Choices): string {
  switch (step) {
    case "make":
      return { clips: "clips", cut: "a highlight", both: "clips and a highlight" }[c.make];
    case "film":
      return filmWord(c.kinds);
    case "clipLen": {
      if (c.clipLen === "auto") return "as long as they need";
      const label = CLIP_LENGTHS.find((o) => o.value === c.clipLen)?.label ?? c.clipLen;
      return label.replace(/(\d+)s$/, "$1 seconds");
    }
    case "caps":
      return c.caps === "none" ? "no" : captionName(c.caps);
    case "cutLen":
      return c.cutLen === "auto" ? "as long as it needs" : cutLenLabel(c.cutLen);
    case "stills":
      return stillsLabel(c.stills);
    case "watch":
      return c.watch ? fileName(c.watch) : "no folder";
    case "ai":
      return c.ai ? "with Tovu AI" : "on this computer only";
  }
}

/** The sentence as text and words: each word part names its step. */
export type SentencePart = string | { step: Step; word: string };

export function sentence(c: Choices): SentencePart[] {
  const steps = stepsFor(c.make);
  const has = (s: Step) => steps.includes(s);
  const w = (step: Step) => ({ step, word: wordOf(step, c) });
  const parts: SentencePart[] = ["Make ", w("make"), " from ", w("film"), "."];
  if (has("clipLen")) parts.push(" Clips run ", w("clipLen"), " with ", w("caps"), " captions.");
  if (has("cutLen")) parts.push(" The highlight runs ", w("cutLen"), " with ", w("stills"), ".");
  parts.push(" Moments are picked ", w("ai"), ".");
  return parts;
}

/** The line above the sentence; `at` is the step's place, or null for the review. */
export function headLine(at: number | null, count: number): string {
  if (at === null) return "Your defaults. Change any of these later in Settings.";
  if (at === 0) return "Welcome to Tovu. About forty seconds.";
  return `Welcome to Tovu. ${at + 1} of ${count}, about forty seconds.`;
}

export function reviewLine(anythingChosen: boolean): string {
  return anythingChosen
    ? "Green is what you chose; the rest is Tovu's own pick. Click any underlined word to change it."
    : "Every underlined word is a choice. Click one to change it.";
}

export interface ChoiceButton {
  label: string;
  pressed: boolean;
  pick: (c: Choices) => Choices;
}

/** The buttons of a step, except the watch step's folder button (it needs the picker). */
export function choicesOf(step: Step, c: Choices): ChoiceButton[] {
  const set = <K extends keyof Choices>(key: K, value: Choices[K], label: string): ChoiceButton => ({
    label,
    pressed: c[key] === value,
    pick: (current) => ({ ...current, [key]: value }),
  });
  switch (step) {
    case "make":
      return [set("make", "clips", "Clips"), set("make", "cut", "A highlight"), set("make", "both", "Clips and a highlight")];
    case "film":
      return KINDS.map(({ value }) => ({
        label: capital(kindPlural(value)),
        pressed: c.kinds.includes(value),
        pick: (current) => pickKind(current, value),
      }));
    case "clipLen":
      return CLIP_LENGTHS.map((o) => set("clipLen", o.value, capital(o.label)));
    case "caps":
      return SET_UP_CAPTIONS.map((s) => set("caps", s.value, s.label));
    case "cutLen":
      return CUT_LENGTHS.map((o) => set("cutLen", o.value, o.label));
    case "stills":
      return STILLS.map((o) => set("stills", o.value, capital(o.label)));
    case "watch":
      return [{ label: "No folder", pressed: c.watch === null, pick: (current) => ({ ...current, watch: null }) }];
    case "ai":
      return [set("ai", true, "With Tovu AI"), set("ai", false, "On this computer only")];
  }
}

/** The first pick after guessed kinds replaces them; later picks toggle, never removing the last. */
export function pickKind(c: Choices, kind: Kind): Choices {
  if (c.kindsGuessed) return { ...c, kinds: [kind], kindsGuessed: false };
  if (!c.kinds.includes(kind)) return { ...c, kinds: [...c.kinds, kind] };
  if (c.kinds.length === 1) return c;
  return { ...c, kinds: c.kinds.filter((k) => k !== kind) };
}

const AI_NOTE = "Sends the transcript and a few stills to the AI. Never your audio or video.";

/** The note under a step's choices, or null. `hasAi`: a key or pass is there. */
export function explanation(step: Step, c: Choices, hasAi: boolean): string | null {
  switch (step) {
    case "make":
      return {
        clips: "For podcasts, streams and talks. Tovu finds the stretches worth posting and captions them.",
        cut: "For your own footage: holidays, matches, family video. Tovu keeps the moments and drops the rest.",
        both: "For vlogs and matches with talk in them: the clips worth posting, and the highlight.",
      }[c.make];
    case "film":
      return "Pick all that apply. Tovu has a quick look at each video and works out which it is.";
    case "clipLen":
      return (
        {
          auto: "Tovu decides: each clip runs as long as its moment does, from 20 seconds to two and a half minutes.",
          "30s": "For TikTok and Reels.",
          "90s": "For YouTube and LinkedIn.",
        }[c.clipLen] ?? null
      );
    case "caps":
      return "Every clip also gets its words in an .srt file beside it.";
    case "cutLen":
      return c.cutLen === "auto" ? "Tovu decides: up to a tenth of the video, three minutes at most." : "A target, not a rule.";
    case "stills":
      return "Saved beside the highlight.";
    case "watch":
      return c.watch ?? "Optional. Change it any time in Settings.";
    case "ai":
      if (!c.ai) return "Tovu picks the moments itself, on this computer.";
      return hasAi ? AI_NOTE : `${AI_NOTE} Sign in to Tovu AI, or add a key of your own in Settings, whenever you like.`;
  }
}

/** Where the user is after make changes: the current step's place in the new list, else the last. */
export function placeAfterMakeChange(steps: Step[], current: Step): number {
  const at = steps.indexOf(current);
  return at >= 0 ? at : steps.length - 1;
}

/** What finishing writes with `set_preferences` (the root adds the version seen). */
export function preferencesOf(c: Choices): Preferences {
  return {
    defaultLength: c.cutLen,
    ...(c.stills > 0 ? { defaultOutput: "both", defaultStills: c.stills } : { defaultOutput: "video" }),
    useApi: c.ai,
    onboarded: true,
  };
}

/** The preview's clip length bar, as a share of its track. */
export const CLIP_BAR: Record<string, number> = { auto: 0.78, "30s": 0.34, "60s": 0.66, "90s": 1 };
/** The preview's highlight card: its width scale and number of scene marks. */
export const CUT_SCALE: Record<string, number> = { "30s": 0.7, "60s": 0.85, "90s": 1, "3m": 1.15, auto: 1 };
export const CUT_MARKS: Record<string, number> = { "30s": 4, "60s": 6, "90s": 9, "3m": 14, auto: 6 };
export const STILLS_DEPTH: Record<number, number> = { 6: 1, 12: 2, 24: 3 };
export const CAPTION_SAMPLES = ["This changed everything", "Nobody told us", "Wait for it"];

export function clipLengthLabel(clipLen: string): string {
  return clipLen === "auto" ? "Auto length" : capital(CLIP_LENGTHS.find((o) => o.value === clipLen)?.label ?? clipLen);
}

export function cutLabel(cutLen: string): string {
  return cutLen === "auto" ? "Auto-length highlight" : `${cutLenLabel(cutLen)} highlight`;
}
