// The rules of the New projects page: the advanced record with its defaults and choices,
// the four blocks with their summaries and counts, the typed lead and fade lengths, and
// the rule that only the answer to the latest save is applied.
import type { SettingsView } from "../../commands/settings";
import { CAPTION_LANGUAGES } from "../../stores/clipStyle";
import { aiOn } from "../../stores/settings";
import { aiCostLabel } from "../../widgets/account/credits";
import { FOCUSES, PACES, type Kind } from "../../stores/vocabulary";
import { QUALITIES, SHAPE, SIZES, SOUNDS, type WordList } from "../../core/contract";

export interface Advanced {
  format: string;
  quality: string;
  size: string;
  captions: boolean;
  sound: string;
  leadIn: number | null;
  leadOut: number | null;
  fadeLength: number | null;
  picky: string;
  vary: boolean;
  featuring: string;
}

export type AdvancedKey = keyof Advanced;

/** What the sheet gives each of its pages. */
export interface SettingsPageProps {
  settings: SettingsView;
  /** The advanced section or page the sheet was opened for, if any. */
  openBlock: string | null;
  /** Switches the sheet to another page, scrolling to one of its blocks. */
  onPage: (page: string, scrollTo?: string) => void;
}

export const ADVANCED_DEFAULTS: Advanced = {
  format: SHAPE.source,
  quality: QUALITIES.usual,
  size: SIZES.usual,
  captions: false,
  sound: SOUNDS.usual,
  leadIn: null,
  leadOut: null,
  fadeLength: null,
  picky: "balanced",
  vary: true,
  featuring: "only",
};

const LENGTH_KEYS = ["leadIn", "leadOut", "fadeLength"] as const;
const SWITCH_KEYS = ["captions", "vary"] as const;

/** The advanced record of a settings view, each missing or mistyped value at its default. */
export function readAdvanced(value: unknown): Advanced {
  const out: Advanced = { ...ADVANCED_DEFAULTS };
  if (!value || typeof value !== "object" || Array.isArray(value)) return out;
  const v = value as Record<string, unknown>;
  for (const key of ["format", "quality", "size", "sound", "picky", "featuring"] as const) {
    if (typeof v[key] === "string" && v[key]) out[key] = v[key] as string;
  }
  for (const key of SWITCH_KEYS) if (typeof v[key] === "boolean") out[key] = v[key] as boolean;
  for (const key of LENGTH_KEYS) {
    const n = v[key];
    out[key] = typeof n === "number" && Number.isFinite(n) ? n : null;
  }
  return out;
}

export const isChanged = (advanced: Advanced, key: AdvancedKey) => advanced[key] !== ADVANCED_DEFAULTS[key];

export type ChoiceValue = string | number | null;

export interface Choice {
  value: ChoiceValue;
  label: string;
}

export interface ChoiceRow {
  key: AdvancedKey;
  title: string;
  note?: string;
  choices: Choice[];
}

/** The contract's words of one option, in its order, each with its label here. */
function labelled(list: WordList, labels: Record<string, string>): Choice[] {
  return list.values.map((value) => ({ value, label: labels[value] ?? value }));
}

const LEAD_CHOICES: Choice[] = [
  { value: null, label: "Auto" },
  { value: 0.25, label: "0.25s" },
  { value: 0.5, label: "0.5s" },
  { value: 1, label: "1s" },
];

export const CHOICE_ROWS = {
  format: {
    key: "format",
    title: "Shape",
    note: "Never cropped; blurred fill.",
    choices: [
      { value: SHAPE.source, label: "As filmed" },
      { value: SHAPE.wide, label: `Wide ${SHAPE.wide}` },
      { value: SHAPE.tall, label: `Tall ${SHAPE.tall}` },
      { value: SHAPE.square, label: "Square" },
    ],
  },
  quality: {
    key: "quality",
    title: "Quality",
    choices: labelled(QUALITIES, { smaller: "Smaller file", high: "High", best: "Best" }),
  },
  size: {
    key: "size",
    title: "Size",
    choices: labelled(SIZES, { source: "As filmed", 1080: "1080p", 720: "720p" }),
  },
  sound: {
    key: "sound",
    title: "Sound",
    choices: labelled(SOUNDS, { keep: "As recorded", even: "Even out", mute: "No sound" }),
  },
  leadIn: { key: "leadIn", title: "Extra time before", choices: LEAD_CHOICES },
  leadOut: { key: "leadOut", title: "Extra time after", choices: LEAD_CHOICES },
  fadeLength: {
    key: "fadeLength",
    title: "Fade length",
    note: "Only when joined with fades.",
    choices: [
      { value: null, label: "Auto" },
      { value: 0.2, label: "0.2s" },
      { value: 0.4, label: "0.4s" },
      { value: 0.8, label: "0.8s" },
    ],
  },
  picky: {
    key: "picky",
    title: "How picky",
    note: "Picky may run short.",
    choices: [
      { value: "picky", label: "Picky" },
      { value: "balanced", label: "Balanced" },
      { value: "relaxed", label: "Relaxed" },
    ],
  },
  featuring: {
    key: "featuring",
    title: "When you pick someone",
    choices: [
      { value: "only", label: "Only them" },
      { value: "mostly", label: "Mostly them" },
    ],
  },
} satisfies Record<string, ChoiceRow>;

export type ChoiceKey = keyof typeof CHOICE_ROWS;

export const FEATURING_NOTE = "Favours them, fills with the rest.";

/** A row's label for a value; a length outside the list reads "{v}s". */
export function choiceLabel(key: ChoiceKey, value: ChoiceValue): string {
  const found = (CHOICE_ROWS[key].choices as Choice[]).find((c) => c.value === value);
  if (found) return found.label;
  return typeof value === "number" ? `${value}s` : String(value);
}

/** A row's choices, with a current length that is not among them added in its place by size. */
export function choicesWith(key: ChoiceKey, current: ChoiceValue): Choice[] {
  const choices = CHOICE_ROWS[key].choices as Choice[];
  if (typeof current !== "number" || choices.some((c) => c.value === current)) return choices;
  const own = { value: current, label: `${current}s` };
  const after = choices.findIndex((c) => typeof c.value === "number" && c.value > current);
  return after < 0 ? [...choices, own] : [...choices.slice(0, after), own, ...choices.slice(after)];
}

export const LENGTH_MAX_S = 5;

/**
 * A length typed in a lead or fade field: trimmed, a trailing "s" dropped, a number from 0
 * to 5. Anything else (also nothing, or "auto") is ignored: null.
 */
export function typedLength(text: string): number | null {
  const bare = text.trim().replace(/s$/i, "").trim();
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(bare)) return null;
  const n = Number(bare);
  return n >= 0 && n <= LENGTH_MAX_S ? n : null;
}

export type BlockKey = "looks" | "clips" | "cut" | "output";

export interface Block {
  key: BlockKey;
  title: string;
  /** The advanced keys its Reset puts back, and that it counts as changed. */
  resets: AdvancedKey[];
}

export const BLOCKS: Block[] = [
  { key: "looks", title: "What Tovu looks for", resets: ["picky", "vary", "featuring"] },
  { key: "clips", title: "Clips", resets: [] },
  { key: "cut", title: "Highlights", resets: ["format", "size", "captions", "leadIn", "leadOut", "fadeLength"] },
  { key: "output", title: "Quality and sound", resets: ["quality", "sound"] },
];

const blockOf = (key: BlockKey) => BLOCKS.find((b) => b.key === key) as Block;

/** How many of a block's keys differ from Tovu's own. */
export const changedIn = (key: BlockKey, advanced: Advanced) => blockOf(key).resets.filter((k) => isChanged(advanced, k)).length;

/** The advanced record with a block's keys back at their defaults. */
export function resetBlock(key: BlockKey, advanced: Advanced): Advanced {
  const out = { ...advanced };
  for (const k of blockOf(key).resets) (out as Record<string, unknown>)[k] = ADVANCED_DEFAULTS[k];
  return out;
}

/** The block a sheet asked for an advanced section or a page opens with. */
export function blockAsked(asked: string | null): BlockKey | null {
  if (asked === "make" || asked === "length" || asked === "cut") return "cut";
  if (asked === "moments" || asked === "people") return "looks";
  if (asked === "clips") return "clips";
  return null;
}

/** Pressing a block opens it; pressing the open one closes it. */
export const toggleBlock = (open: BlockKey | null, pressed: BlockKey) => (open === pressed ? null : pressed);

const lower = (s: string) => s.toLowerCase();

/** Parts joined " · ", the first letter capital. */
export function summary(parts: (string | null | false | undefined)[]): string {
  const text = parts.filter((p): p is string => !!p).join(" · ");
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** A focus choice's label without its leading "the ". */
export const focusWords = (label: string) => label.replace(/^the /, "");

export const FOCUS_CHOICES = FOCUSES.map((f) => ({ value: f.value, label: summary([focusWords(f.label)]) }));

export function looksSummary(focus: string, advanced: Advanced): string {
  const found = FOCUSES.find((f) => f.value === focus) ?? FOCUSES[0];
  return summary([
    focusWords(found.label),
    lower(choiceLabel("picky", advanced.picky)),
    advanced.vary ? "new moments each time" : "the same moments each time",
    isChanged(advanced, "featuring") && lower(choiceLabel("featuring", advanced.featuring)),
  ]);
}

export const AUTO_COUNT = 30;

export interface ClipsLook {
  count: number;
  format: string;
  language: string;
  hook: boolean;
}

export function clipsSummary({ count, format, language, hook }: ClipsLook): string {
  const spoken = CAPTION_LANGUAGES.find((l) => l.value === language && l.value !== "");
  return summary([
    count >= AUTO_COUNT ? "Tovu picks how many" : `${count} clips`,
    format,
    spoken ? lower(spoken.label) : "words as spoken",
    hook && "line over the opening",
  ]);
}

/** The stored pace, "auto" when there is none or it is unknown. */
export const paceOf = (pace: unknown) => (typeof pace === "string" && PACES.some((p) => p.value === pace) ? pace : "auto");

export function cutSummary(pace: string, advanced: Advanced): string {
  const paceLabel = (PACES.find((p) => p.value === pace) ?? PACES[0]).label;
  return summary([
    lower(paceLabel),
    lower(choiceLabel("format", advanced.format)),
    isChanged(advanced, "size") && lower(choiceLabel("size", advanced.size)),
    advanced.captions && "captions",
  ]);
}

export function outputSummary(advanced: Advanced): string {
  return summary([`${lower(choiceLabel("quality", advanced.quality))} quality`, lower(choiceLabel("sound", advanced.sound)), "for clips and highlights"]);
}

export const KIND_PLURALS: { value: Kind; label: string }[] = [
  { value: "vlog", label: "Vlogs" },
  { value: "holiday", label: "Holiday videos" },
  { value: "sport", label: "Sports or action videos" },
  { value: "esports", label: "E-sports videos" },
  { value: "podcast", label: "Podcasts" },
  { value: "interview", label: "Interviews" },
];

/** Pressing a kind adds or takes it out; the last one stays. */
export function toggleKind(kinds: Kind[], kind: Kind): Kind[] {
  if (!kinds.includes(kind)) return [...kinds, kind];
  const rest = kinds.filter((k) => k !== kind);
  return rest.length ? rest : kinds;
}

export const STILLS_CHOICES = [0, 6, 12, 24];

/** The stills choice of the settings: none when only video is made, else the stored number (12 by default). */
export function stillsOf(output: unknown, stills: unknown): number {
  if (output === "video") return 0;
  return typeof stills === "number" && STILLS_CHOICES.includes(stills) ? stills : 12;
}

export const stillsPreferences = (n: number) => (n === 0 ? { defaultOutput: "video" } : { defaultOutput: "both", defaultStills: n });

export const joinsOf = (joins: unknown) => (joins === "cut" ? "cut" : "fade");


export const SCROLL_AFTER_MS = 320;

/** The caption languages offered: all with AI; without it "As spoken" and the one already set. */
export function languagesOffered(settings: SettingsView, current: string) {
  return aiOn(settings) ? CAPTION_LANGUAGES : CAPTION_LANGUAGES.filter((l) => l.value === "" || l.value === current);
}

export interface LanguageNote {
  text: string | null;
  /** Without AI: switch it on (a key or pass is there) or set it up on the AI page. */
  action: "turn-on" | "set-up" | null;
}

export function languageNote(settings: SettingsView, language: string): LanguageNote {
  if (aiOn(settings)) {
    if (!language) return { text: null, action: null };
    return { text: `Translated by Tovu AI, ${aiCostLabel(settings.aiVia === "key", "a clip")}.`, action: null };
  }
  const credential = !!settings.hasKey || settings.aiVia === "pass" || settings.aiVia === "key";
  return { text: "Translating needs Tovu AI.", action: credential ? "turn-on" : "set-up" };
}
