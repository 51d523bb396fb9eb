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

const words = contract.words;

/** The picture shapes by name: `SHAPE.tall` is the word both sides and the engine use. */
export const SHAPE = {
  tall: words.shapes.tall.value,
  square: words.shapes.square.value,
  wide: words.shapes.wide.value,
  source: words.shapes.source.value,
} as const;

/** The shapes clips are made in, in the order the pickers show them. */
export const CLIP_SHAPES: readonly string[] = [SHAPE.tall, SHAPE.square, SHAPE.wide];
/** Every shape a highlight may take: the source's own first. */
export const ALL_SHAPES: readonly string[] = [SHAPE.source, ...CLIP_SHAPES];

/** A shape's width over its height, or null for the source's own and for any other word. */
export function shapeRatio(shape: string): number | null {
  const found = Object.values(words.shapes).find((s) => s.value === shape);
  return found && found.across > 0 && found.up > 0 ? found.across / found.up : null;
}

/** A list of words one option takes, and the one it takes when nothing is chosen. */
export interface WordList {
  values: readonly string[];
  usual: string;
}

export const QUALITIES: WordList = words.qualities;
export const SIZES: WordList = words.sizes;
export const SOUNDS: WordList = words.sounds;
export const JOIN_WORDS: WordList = words.joins;
export const CAPTION_SIZE_WORDS: WordList = words.captionSizes;
export const CAPTION_PLACE_WORDS: WordList = words.captionPlaces;
/** The focus words each engine job takes: a highlight run and finding clips. */
export const FOCUS_WORDS: { readonly process: readonly string[]; readonly clips: readonly string[] } = words.focus;
/** The kinds of video the clip finder takes. */
export const CLIP_KINDS: readonly string[] = words.kinds;
/** The clip lengths a request may ask for, and those the engine is handed. */
export const CLIP_LENGTH_WORDS: { readonly asked: readonly string[]; readonly toEngine: readonly string[] } = words.lengths;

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
