// Music for clips: the built-in tracks and the user's own.
import { call, type ResultOf } from "./call";

/** One track, built in or the user's own. */
export type MusicTrack = ResultOf<"add_music">;

export const musicTracks = () => call("music_tracks");
export const addMusic = (path: string) => call("add_music", { path });
export const removeMusic = (id: string) => call("remove_music", { id });
