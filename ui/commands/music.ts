// Music for clips: the built-in tracks and the user's own.
import { call } from "./call";

export interface MusicTrack {
  id: string;
  title: string;
  artist: string | null;
  mood: string | null;
  licence: string | null;
  path: string;
  mine: boolean;
}

export const musicTracks = (): Promise<MusicTrack[]> => call("music_tracks");
export const addMusic = (path: string): Promise<MusicTrack> => call("add_music", { path });
export const removeMusic = (id: string) => call("remove_music", { id });
