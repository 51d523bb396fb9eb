// The rules of the Style kit page: which caption styles the editors offer, and the music
// list with its favourites, hidden tracks and the user's own tracks.
import type { MusicTrack } from "../../commands/music";
import { CAPTION_STYLES } from "../../stores/clipStyle";
import { EDITOR_PREFS_DEFAULTS } from "../../stores/editorPrefs";

export const SAMPLE_LINE = "This is how your captions will look on every clip";
export const FIRST_STYLES = EDITOR_PREFS_DEFAULTS.captionStyles;

/** Every style the page offers: all but none. */
export const KIT_STYLES = CAPTION_STYLES.filter((s) => s.value !== "none");

/** Pressing a style shows or hides it in the editors; the last one cannot be removed. */
export function toggleStyle(shown: string[], style: string): string[] {
  if (!shown.includes(style)) return [...shown, style];
  const rest = shown.filter((s) => s !== style);
  return rest.some((s) => KIT_STYLES.some((k) => k.value === s)) ? rest : shown;
}

export function stylesCountText(shown: string[]): string {
  const n = KIT_STYLES.filter((s) => shown.includes(s.value)).length;
  return `${n} of ${KIT_STYLES.length} in the editors. Their size, place and colour are in Brand kit.`;
}

export const isFirstStyles = (shown: string[]) => shown.length === FIRST_STYLES.length && FIRST_STYLES.every((s) => shown.includes(s));

/** The tracks in the listed order, favourites first. */
export function tracksInOrder(tracks: MusicTrack[], favourites: string[]): MusicTrack[] {
  return [...tracks.filter((t) => favourites.includes(t.id)), ...tracks.filter((t) => !favourites.includes(t.id))];
}

/** The line under a track's title. */
export function trackSubline(track: MusicTrack, hidden: boolean): string {
  const line = track.mine ? "Your track" : [track.mood, track.artist, track.licence].filter(Boolean).join(" · ") || "Tovu";
  return hidden ? `${line} · hidden` : line;
}

/** How many listed tracks are hidden. */
export const hiddenCount = (tracks: MusicTrack[], hidden: string[]) => tracks.filter((t) => hidden.includes(t.id)).length;

export function offeredText(tracks: MusicTrack[], hidden: string[]): string {
  return `${tracks.length - hiddenCount(tracks, hidden)} of ${tracks.length} offered in the Sound tab.`;
}

export interface TrackLabels {
  listen: string;
  star: string;
  starTitle: string;
  eye: string;
  eyeTitle: string;
}

export function trackLabels(title: string, playing: boolean, favourite: boolean, hidden: boolean): TrackLabels {
  return {
    listen: playing ? `Stop ${title}` : `Listen to ${title}`,
    star: favourite ? `Unstar ${title}` : `Star ${title}`,
    starTitle: favourite ? "A favourite: first in the Sound tab" : "Make it a favourite",
    eye: hidden ? `Show ${title} in the Sound tab` : `Hide ${title} from the Sound tab`,
    eyeTitle: hidden ? "Hidden. Offer it in the Sound tab again" : "Offered in the Sound tab. Hide it",
  };
}

export const REMOVE_TITLE = "Remove Tovu's copy of this track. Your own file is not touched.";
