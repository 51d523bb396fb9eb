export { MusicPicker, type MusicPickerProps } from "./MusicPicker";
export { useMusicTracks } from "./useSoundChoice";
export {
  hiddenNote, MUSIC_PARTS, pressPart, readSound, RIGHTS_NOTE, savedSound, shownTracks, SOUND_DEFAULTS, soundMix, trackLine, trackTooltip,
  type SoundSettings,
} from "./music";
export { useListening } from "./listen";
