// The rules of the style controls: which caption styles an editor offers, the moving
// sample line of each style, the bright box of each shape, the reframe note and the logo
// corner presses.
import { CAPTION_STYLES, captionStylesOffered, shapeAspect } from "../../stores/clipStyle";
import { SHAPE } from "../../core/contract";

export const SAMPLE_WORDS = ["what", "was", "said", "here"];
export const SAMPLE_STEP_MS = 420;
const SAMPLE_GROUP = 4;

export type StyleItem = "clip" | "highlight";

export interface CaptionOffer {
  styles: { value: string; label: string; note: string }[];
  /** How many styles are left for the Style kit page. */
  more: number;
}

/** What an editor's caption picker offers: none, the user's chosen styles and the current one. */
export function captionOffer(shown: string[], current: string): CaptionOffer {
  const styles = captionStylesOffered(shown, current);
  return { styles, more: CAPTION_STYLES.length - styles.length };
}

export const moreStylesText = (more: number) => `${more} more in Style kit`;

/** The words a sample shows: the clip's first words, or the stand-in ones. */
export function sampleWords(words: string[] | null | undefined): string[] {
  const clean = (words ?? []).map((w) => w.trim()).filter(Boolean);
  return clean.length ? clean : SAMPLE_WORDS;
}

export interface SampleLine {
  /** The words on screen (capitals for the big styles). */
  words: string[];
  /** Index in `words` of the word being said. */
  current: number;
}

/** The sample line at a tick (one word per tick), as the style shows it; null for no captions. */
export function sampleLine(words: string[], tick: number, style: string): SampleLine | null {
  if (style === "none" || !words.length) return null;
  const at = ((tick % words.length) + words.length) % words.length;
  const group = style === "bold" ? 3 : style === "one" ? 1 : SAMPLE_GROUP;
  const from = Math.floor(at / group) * group;
  const line = words.slice(from, from + group);
  const upper = style === "bold" || style === "pop" || style === "one";
  return { words: upper ? line.map((w) => w.toUpperCase()) : line, current: at - from };
}

/** How each word of a sample is drawn: in the highlight colour, or on a block of it. */
export function sampleMark(style: string, index: number, current: number): "colour" | "plain" {
  if (style === "pop") return index === current ? "colour" : "plain";
  if (style === "karaoke") return index <= current ? "colour" : "plain";
  return "plain";
}

export interface ShapeBox {
  /** Left edge and width as shares of the picture's width. */
  left: number;
  width: number;
  /** The whole picture, letterboxed in the shape. */
  fit: boolean;
}

/** The part of the picture a shape keeps: centred, around the poster's centre for follow, or all for fit. */
export function shapeBox(shape: string, sourceAspect: number, frame: string, cx?: number | null): ShapeBox {
  if (frame === "fit") return { left: 0, width: 1, fit: true };
  const width = Math.min(1, shapeAspect(shape, sourceAspect) / sourceAspect);
  const centre = frame === "follow" && typeof cx === "number" && Number.isFinite(cx) ? cx : 0.5;
  const left = Math.min(1 - width, Math.max(0, centre - width / 2));
  return { left, width, fit: false };
}

/** Whether the shape is narrower than the picture, so there is something to follow. */
export function narrower(shape: string, sourceAspect: number): boolean {
  return shapeAspect(shape, sourceAspect) < sourceAspect - 0.01;
}

export function reframeNote(shape: string, sourceAspect: number, frame: string, item: StyleItem, everyItem: boolean): string {
  const crops = narrower(shape, sourceAspect);
  let note = crops ? "The bright box is what each shape keeps of the picture." : "Nothing to reframe in this shape.";
  if (everyItem) note += ` The shape is the same on every ${item}.`;
  else if (crops && frame === "follow") note += " Follow is shown in the middle here; the made highlight finds who is talking in each scene.";
  return note;
}

export const shapeLabel = (shape: string) => (shape === SHAPE.source ? "As shot" : shape);

export const LOGO_OFF = "off";

/** Pressing the logo's own corner takes it off; another corner moves it there. */
export function pressCorner(current: string, pressed: string): string {
  return current === pressed ? LOGO_OFF : pressed;
}

export function logoCornerLines(hasLogo: boolean, corner: string): { note: string; link: string } {
  if (!hasLogo) return { note: "No logo yet.", link: "Add one in Settings" };
  return {
    note: corner === LOGO_OFF ? "Press a corner to put it there." : "Press its corner again to take it off.",
    link: "Brand kit in Settings",
  };
}
