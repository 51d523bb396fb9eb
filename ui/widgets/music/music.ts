// The rules of a clip's or a highlight's sound: its settings as stored, the mix the clip
// preview plays, the tracks a picker shows and the texts around them.
import type { MusicTrack } from "../../commands/music";
import { madeTime, musicParts, type MusicPart, type Range } from "../timing";
import type { Music } from "../preview/clipPreview";

export const MUSIC_PARTS: { value: MusicPart; label: string }[] = [
  { value: "opening", label: "Opening" },
  { value: "middle", label: "Middle" },
  { value: "ending", label: "Ending" },
];
const ALL_PARTS: MusicPart[] = MUSIC_PARTS.map((p) => p.value);

export const VOLUME_SAVE_MS = 350;

export interface SoundSettings {
  track: string | null;
  parts: MusicPart[];
  /** Percent, 0 to 100. */
  voice: number;
  music: number;
  duck: boolean;
  /** Highlights only: each moment ends on a beat. */
  beat?: boolean;
}

export const SOUND_DEFAULTS: SoundSettings = { track: null, parts: ALL_PARTS, voice: 100, music: 35, duck: true };

const percent = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isFinite(value) ? Math.min(100, Math.max(0, Math.round(value))) : fallback;

/** A stored sound record with its defaults filled in; none when there is no record. */
export function readSound(value: unknown): SoundSettings | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const parts = Array.isArray(v.parts) ? ALL_PARTS.filter((p) => (v.parts as unknown[]).includes(p)) : ALL_PARTS;
  const sound: SoundSettings = {
    track: typeof v.track === "string" && v.track ? v.track : null,
    parts: parts.length ? parts : ALL_PARTS,
    voice: percent(v.voice, SOUND_DEFAULTS.voice),
    music: percent(v.music, SOUND_DEFAULTS.music),
    duck: v.duck !== false,
  };
  if ("beat" in v) sound.beat = v.beat !== false;
  return sound;
}

/** The settings to save: the current ones with the change; no track at full voice is no settings at all. */
export function savedSound(current: SoundSettings | null, change: Partial<SoundSettings>): SoundSettings | null {
  const next = { ...(current ?? SOUND_DEFAULTS), ...change };
  return next.track === null && next.voice === 100 ? null : next;
}

/** What the clip preview plays for a clip's sound settings. */
export function soundMix(
  clip: { startS: number; endS: number; cuts?: Range[] },
  sound: SoundSettings | null,
  tracks: MusicTrack[] | null,
  urlOf: (path: string) => string | undefined,
): Music | null {
  if (!sound) return null;
  const madeLength = madeTime(clip.endS, clip.startS, clip.cuts ?? []);
  const track = sound.track ? tracks?.find((t) => t.id === sound.track) : undefined;
  const url = track ? urlOf(track.path) : undefined;
  if (track && url && sound.music > 0) {
    return { url, spans: musicParts(madeLength, sound.parts), level: sound.music / 100, voice: sound.voice / 100, duck: sound.duck !== false };
  }
  if (sound.voice !== 100) return { url: "", spans: [], level: 0, voice: sound.voice / 100 };
  return null;
}

/** The tracks a picker shows: hidden ones left out (unless chosen), favourites first. */
export function shownTracks(tracks: MusicTrack[], favourites: string[], hidden: string[], current: string | null): MusicTrack[] {
  const shown = tracks.filter((t) => t.id === current || !hidden.includes(t.id));
  return [...shown.filter((t) => favourites.includes(t.id)), ...shown.filter((t) => !favourites.includes(t.id))];
}

export function trackLine(track: MusicTrack, favourite: boolean): string {
  return (favourite ? "★ " : "") + (track.mine ? "Your track" : track.mood || track.artist || "Tovu");
}

export function trackTooltip(track: MusicTrack): string {
  return [track.title, track.artist, track.licence].filter(Boolean).join(" · ");
}

/** Pressing a part: with the whole clip chosen it picks only that part; else it toggles, never leaving none. */
export function pressPart(parts: MusicPart[], part: MusicPart): MusicPart[] {
  if (ALL_PARTS.every((p) => parts.includes(p))) return [part];
  const next = parts.includes(part) ? parts.filter((p) => p !== part) : [...parts, part];
  return next.length ? ALL_PARTS.filter((p) => next.includes(p)) : parts;
}

export const wholeClip = (parts: MusicPart[]) => ALL_PARTS.every((p) => parts.includes(p));
export const ALL_MUSIC_PARTS = ALL_PARTS;

export const RIGHTS_NOTE = "Use only music you have the rights to post. Your own tracks stay on this computer.";

/** The line under the cards about the chosen track. */
export function trackNote(track: MusicTrack | null): string {
  if (track && !track.mine && track.licence) return `${track.title}${track.artist ? " by " + track.artist : ""} · ${track.licence}, free to post.`;
  return RIGHTS_NOTE;
}

export function missingTrackNote(highlight: boolean): string {
  return (highlight ? "Its" : "This clip's") + " music isn't on this computer any more.";
}

export function hiddenNote(hiddenCount: number): string {
  return hiddenCount > 0 ? `${hiddenCount} hidden, in Style kit` : "Star and hide in Style kit";
}
