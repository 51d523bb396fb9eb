// What the app and the interface agree on, read from the one file both sides build from.
import contract from "../../contract/tovu.json";

export interface CaptionStyle {
  value: string;
  label: string;
  note: string;
  /** Burned into the picture when a clip is rendered. */
  burned: boolean;
  /** Handed to the engine by name. */
  toEngine: boolean;
  /** Drawn in the chosen highlight colour. */
  usesColour: boolean;
  /** Offered to the user; an older value that is not is still read. */
  offered: boolean;
}

export interface CaptionColour {
  value: string;
  label: string;
  hex: string;
}

export const APP_VERSION: string = contract.version;

/** Every AI pass begins with this. */
export const AI_PASS_PREFIX: string = contract.aiPassPrefix;

/** Every caption style either side knows, in the order the pickers show them. */
export const ALL_CAPTION_STYLES: readonly CaptionStyle[] = contract.captionStyles;

/** The caption styles offered to the user. */
export const CAPTION_STYLES: readonly CaptionStyle[] = ALL_CAPTION_STYLES.filter((s) => s.offered);

export const COLOURS: readonly CaptionColour[] = contract.captionColours;

/** Sentences both sides show, word for word. */
export const SENTENCES: Readonly<typeof contract.sentences> = contract.sentences;

/** The offered caption styles with these values, in the contract's order; a value it lacks is a fault. */
export function captionStylesNamed(values: readonly string[]): CaptionStyle[] {
  for (const value of values) {
    if (!CAPTION_STYLES.some((s) => s.value === value)) throw new Error(`No offered caption style "${value}"`);
  }
  return CAPTION_STYLES.filter((s) => values.includes(s.value));
}

/** A key the user pastes is an AI pass when it shares the pass prefix's first five characters. */
export function isAiPass(key: string): boolean {
  return key.startsWith(AI_PASS_PREFIX.slice(0, 5));
}
