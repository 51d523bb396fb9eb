// The look of a whole highlight: where it starts from, when it counts as changed since it was
// made, and the summaries the edit sheet and the side panel show.
import { ALL_CAPTION_STYLES, SHAPE } from "../../core/contract";
import type { ClipStyle } from "../../stores/clipStyle";
import type { Look } from "../../stores/videoPages";

export type { Look };

export const LOOK_DEFAULTS: Look = { captions: "none", progressBar: false, logo: false, endCard: false, music: null, shape: SHAPE.source, frame: "fit" };

export const CAPTIONS_IN_PICTURE = ["bold", "pop", "plain", "box", "karaoke", "one"];

/** The look a highlight starts from: the defaults, the answers' shape, then their stored look. */
export function startingLook(answers: { cutShape?: unknown; cutLook?: unknown } | null): Look {
  const look: Look = { ...LOOK_DEFAULTS };
  if (typeof answers?.cutShape === "string" && answers.cutShape) look.shape = answers.cutShape;
  const stored = answers?.cutLook;
  if (stored && typeof stored === "object" && !Array.isArray(stored)) {
    const s = stored as Record<string, unknown>;
    if (typeof s.captions === "string") look.captions = s.captions;
    for (const k of ["progressBar", "logo", "endCard"] as const) if (typeof s[k] === "boolean") look[k] = s[k] as boolean;
    if (s.music && typeof s.music === "object") look.music = s.music as Record<string, unknown>;
    if (typeof s.shape === "string") look.shape = s.shape;
    if (typeof s.frame === "string") look.frame = s.frame;
  }
  return look;
}

/** Without a stored look, captions in the picture turn on the clip style's captions. */
export function withPictureCaptions(look: Look, captionsOn: boolean, styleCaptions: unknown): Look {
  if (!captionsOn || look.captions !== "none") return look;
  const captions = typeof styleCaptions === "string" && CAPTIONS_IN_PICTURE.includes(styleCaptions) ? styleCaptions : "bold";
  return { ...look, captions };
}

type LookAnswers = { cutShape?: unknown; cutLook?: unknown } | null;
type LookSettings = { advanced?: { captions?: unknown } | null; clipStyle?: { captions?: unknown } | null } | null | undefined;

/** The look as last made: the answers' own, with the settings' captions in the picture while they hold no look. */
export function madeLook(answers: LookAnswers, settings: LookSettings): Look {
  const stored = startingLook(answers);
  return answers?.cutLook ? stored : withPictureCaptions(stored, settings?.advanced?.captions === true, settings?.clipStyle?.captions);
}

/** The value of each field as the answers hold it, as JSON text: what a change of the user's is laid over. */
export function storedFields(answers: LookAnswers): Record<keyof Look, string> {
  const stored = startingLook(answers);
  return Object.fromEntries(Object.entries(stored).map(([key, value]) => [key, JSON.stringify(value)])) as Record<keyof Look, string>;
}

/** The fields the user changed that still hold: those the answers have not stored anew since. */
export function changesInForce(answers: LookAnswers, edit: { changed: Partial<Look>; over: Partial<Record<keyof Look, string>> }): Partial<Look> {
  const now = storedFields(answers);
  return Object.fromEntries(Object.entries(edit.changed).filter(([key]) => edit.over[key as keyof Look] === now[key as keyof Look])) as Partial<Look>;
}

/** The brand parts of the clip style a made look depends on, as text. */
export function brandSignature(style: Partial<ClipStyle>): string {
  return JSON.stringify([style.captionPlace, style.captionSize, style.highlight, style.logo, style.logoCorner, style.logoSize, style.endCard, style.endText]);
}

const addsAnything = (look: Look) => look.captions !== "none" || look.logo || look.progressBar || look.endCard;

export function lookChanged(look: Look, made: Look, storedKit: string | null | undefined, currentKit: string): boolean {
  if (JSON.stringify(look) !== JSON.stringify(made)) return true;
  return addsAnything(look) && !!storedKit && storedKit !== currentKit;
}

export function lookSummary(look: Look, changed: boolean): string {
  const parts: string[] = [];
  if (look.captions !== "none") parts.push("captions");
  if (look.logo) parts.push("logo");
  if (look.progressBar) parts.push("progress bar");
  if (look.endCard) parts.push("end card");
  if (look.music) parts.push("music");
  const text = parts.length ? parts.join(", ") : "Nothing added yet";
  return changed ? `${text} · not made yet` : text;
}


export function extrasSummary(look: Look, hasLogo: boolean): string {
  const on = [look.progressBar, hasLogo && look.logo, hasLogo && look.endCard].filter(Boolean).length;
  return on ? `${on} on` : "None";
}

export function captionsLabel(captions: string): string {
  if (captions === "none") return "None";
  return ALL_CAPTION_STYLES.find((s) => s.value === captions)?.label ?? captions;
}

/** The Sound tab's summary: the chosen track's title, or the original sound. */
export function soundSummary(music: Look["music"], tracks: readonly { id: string; title: string }[] | null): string {
  const track = music && typeof music.track === "string" ? music.track : null;
  return (track && tracks?.find((t) => t.id === track)?.title) || "Original";
}
