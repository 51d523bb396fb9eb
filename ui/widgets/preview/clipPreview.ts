// The rules of the clip preview: where its video comes from and when it can play, the line
// under the poster, framing, the playing loop, the music mix and where the overlays go.
// Times are in seconds; `startS` and `endS` are source times, words are relative to the start.
import type { ReactNode } from "react";
import { assetUrl } from "../../core/files";
import type { ClipStyle } from "../../stores/clipStyle";
import { madeTime, musicLevel, skipTo, type Range, type Word } from "../timing";

/** What a preview draws with: the style's parts it shows, and whether the brand shows. */
export type PreviewStyle = Pick<
  ClipStyle,
  "captions" | "captionPlace" | "captionSize" | "highlight" | "hook" | "hookPlace" | "logo" | "logoCorner" | "logoSize" | "endCard" | "endText" | "progressBar" | "frame" | "punchIns"
> & { brand?: boolean };

export interface ClipPreviewProps {
  style: PreviewStyle;
  aspect: number;
  width: number;
  proxyPath: string | null;
  growing?: { fileHash: string; durationS: number } | null;
  poster?: { path?: string; cx?: number } | null;
  startS: number;
  endS: number;
  words: Word[];
  title?: string | null;
  onTime?: (time: number | null) => void;
  still?: number | null;
  broll?: { atS: number; endS: number; what: string }[];
  bare?: boolean;
  cuts?: Range[];
  music?: Music | null;
  showCard?: boolean;
  /** Drawn over the picture by the owner (marks, volume). */
  children?: ReactNode;
  videoRef?: (video: HTMLVideoElement | null) => void;
}

export interface ClipPreviewHandle {
  show: (t: number) => void;
  playFrom: (t: number) => void;
  toggle: () => void;
}


/** How far before the start or end a position still counts as inside the clip. */
export const EDGE_S = 0.05;
export const MUSIC_DRIFT_S = 0.3;
export const DEFAULT_SOURCE_ASPECT = 16 / 9;
export const SUBSCRIBE_TEXT = "Subscribe for more";

export function sourceUrl(proxyPath: string | null | undefined, startS: number): string | undefined {
  const url = assetUrl(proxyPath);
  return url ? `${url}#t=${startS.toFixed(3)}` : undefined;
}

/** Whether the preview can play: a finished proxy, or a growing one ready up to the clip's end. */
export function isPlayable(hasProxy: boolean, readyS: number | null, endS: number, durationS: number | null): boolean {
  if (hasProxy) return true;
  if (readyS === null) return false;
  const needed = durationS !== null && durationS > 0 ? Math.min(endS, durationS - 0.5) : endS;
  return readyS >= needed;
}

/** The line under the poster until the preview can play. */
export function posterLine(failure: string | null, readyS: number | null, durationS: number | null): { text: string; alarm: boolean } {
  if (failure !== null) return { text: "The preview could not be made. " + failure, alarm: true };
  let text = "Still making the preview";
  if (readyS !== null && durationS !== null && durationS > 0) text += " · " + Math.min(99, Math.floor((readyS / durationS) * 100)) + "% ready";
  return { text, alarm: false };
}

export function withinClip(t: number, startS: number, endS: number): boolean {
  return t >= startS - EDGE_S && t <= endS - EDGE_S;
}

/**
 * The covering picture's drawn width and left edge, or null when it fits the frame's width
 * (then it is simply centred).
 */
export function coverPlacement(width: number, height: number, sourceAspect: number, frame: string, cx: number | null | undefined) {
  const drawn = Math.max(width, height * (sourceAspect > 0 ? sourceAspect : DEFAULT_SOURCE_ASPECT));
  if (drawn - width <= 0.5) return null;
  const centre = frame === "follow" && typeof cx === "number" && Number.isFinite(cx) ? cx : 0.5;
  return { drawn, left: Math.min(0, Math.max(width - drawn, width / 2 - centre * drawn)) };
}

export type Step = { kind: "jump"; to: number } | { kind: "end" } | { kind: "play"; position: number };

/** What one animation frame does with the video's time. */
export function playStep(t: number, startS: number, endS: number, cuts: Range[]): Step {
  if (cuts.length) {
    const to = skipTo(t, cuts);
    if (to !== null && to < endS) return { kind: "jump", to };
  }
  if (t >= endS) return { kind: "end" };
  return { kind: "play", position: t - startS };
}

export interface EndCardStyle {
  endCard: string;
  endText: string;
  logo: string;
}

export function showsEndCard(style: EndCardStyle): boolean {
  return style.endCard !== "none" && (!!style.logo || !!style.endText.trim());
}

export function endCardText(style: EndCardStyle): string {
  return style.endCard === "subscribe" ? style.endText.trim() || SUBSCRIBE_TEXT : style.endText.trim();
}

export interface Music {
  url: string;
  spans: Range[];
  level: number;
  voice?: number;
  duck?: boolean;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0));

/** Whether a word is being said at the position (relative to the clip start). */
export function speaking(words: Word[], position: number): boolean {
  return words.some((w) => position >= w.startS - 0.05 && position <= w.endS + 0.2);
}

export interface Mix {
  voice: number;
  /** The music's volume, and its position in the track; null position while it waits for its first span. */
  music: number;
  musicAt: number | null;
}

/** The voice and music volumes and the music's position at source time t. */
export function mixAt(t: number, startS: number, cuts: Range[], words: Word[], music: Music | null | undefined, effective: number): Mix {
  const voice = clamp01((music?.voice ?? 1) * effective);
  if (!music || !music.spans.length) return { voice, music: 0, musicAt: null };
  const cutTime = madeTime(t, startS, cuts);
  const at = cutTime - music.spans[0][0];
  const duck = music.duck && speaking(words, t - startS) ? 0.5 : 1;
  const level = clamp01(music.level * musicLevel(cutTime, music.spans) * duck * effective);
  return { voice, music: level, musicAt: at < 0 ? null : at };
}

/** Where the track should be: the music position within its length; null when it is close enough already. */
export function musicSeek(musicAt: number, trackS: number | null, current: number): number | null {
  const want = trackS && trackS > 0 ? musicAt % trackS : musicAt;
  return Math.abs(current - want) > MUSIC_DRIFT_S ? want : null;
}

export function progressThickness(height: number): number {
  return Math.max(3, Math.round(height * 0.005));
}

export interface CaptionLook {
  size: number;
  display: boolean;
  upper: boolean;
  outline: number;
  box: boolean;
  /** Words up to the current one in the highlight colour, or only the current one. */
  mark: "upTo" | "current" | null;
}

/** The size and look of a caption style in a frame of the given height. */
export function captionLook(captions: string, height: number, big: number, captionPlain: number, small: number): CaptionLook {
  const display = captions === "bold" || captions === "pop" || captions === "one";
  let size = height * captionPlain;
  if (display) size = height * big * (captions === "one" ? 1.3 : 1);
  else if (captions === "box") size = height * captionPlain * 1.1;
  else if (captions === "karaoke") size = height * captionPlain * 1.2;
  else if (captions === "subtitle") size = height * small;
  const outline = captions === "box" || captions === "subtitle" ? 0 : display ? Math.max(1.5, (height * big) / 14) : Math.max(1, (height * captionPlain) / 14);
  const mark = captions === "karaoke" ? "upTo" : captions === "pop" ? "current" : null;
  return { size, display, upper: display, outline, box: captions === "box", mark };
}

/**
 * The captions' top edge, the share of their own height they are raised by, and, when a
 * middle hook title shares their place, the most pixels they may be raised: they move down
 * to at least the hook's bottom plus 1.1 × their size and rise no further than that gap.
 */
export function captionPlace(
  height: number,
  captionY: number,
  size: number,
  hook: { middle: boolean; bottom: number; boxHeight: number; tall: boolean } | null,
): { top: number; raise: number; maxRaisePx: number | null } {
  const top = height * captionY;
  if (!hook || !hook.middle) return { top, raise: 0.5, maxRaisePx: null };
  const expected = height * (0.4 + ((hook.tall ? 0.215 : 0.26) - 0.11) / 2);
  const bottom = Math.max(expected, hook.bottom - hook.boxHeight / 2);
  const gap = 1.1 * size;
  return { top: Math.max(top, bottom + gap), raise: 0.5, maxRaisePx: gap };
}

/** Whether punch-ins show: the frame has the source's shape, or covers a narrower frame. */
export function punchInsShow(aspect: number, sourceAspect: number, covers: boolean): boolean {
  return Math.abs(aspect - sourceAspect) <= 0.01 || (covers && aspect < sourceAspect);
}

export function previewHeight(width: number, aspect: number): number {
  return Math.round(width / (aspect > 0 ? aspect : 1));
}
