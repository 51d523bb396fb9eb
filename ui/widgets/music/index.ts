export { MusicPicker, useMusicTracks, type MusicPickerProps } from "./MusicPicker";
export {
  hiddenNote, MUSIC_PARTS, pressPart, readSound, RIGHTS_NOTE, savedSound, shownTracks, SOUND_DEFAULTS, soundMix, trackLine, trackTooltip,
  type SoundSettings,
} from "./music";
export { listening, useListening } from "./listen";
