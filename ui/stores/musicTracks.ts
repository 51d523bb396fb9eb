// The page's one list of music tracks: loaded on first use, reloaded after every add or
// remove, and every view showing tracks is told.
import * as music from "../commands/music";
import type { MusicTrack } from "../commands/music";
import { Store } from "./store";

export interface MusicTracksState {
  /** Null until the first load answers. */
  tracks: MusicTrack[] | null;
}

export class MusicTracksStore extends Store<MusicTracksState> {
  private loading: Promise<void> | null = null;

  constructor() {
    super({ tracks: null });
  }

  /** Loads the list once; later calls reuse the first load. */
  load(): Promise<void> {
    this.loading ??= this.reload();
    return this.loading;
  }

  async reload(): Promise<void> {
    try {
      const tracks = await music.musicTracks();
      this.update({ tracks: Array.isArray(tracks) ? tracks : [] });
    } catch {
      if (this.get().tracks === null) this.update({ tracks: [] });
    }
  }

  /** Adds the user's own track and answers it once the list has it. */
  async add(path: string): Promise<MusicTrack> {
    const track = await music.addMusic(path);
    await this.reload();
    return track;
  }

  async remove(id: string): Promise<void> {
    try {
      await music.removeMusic(id);
    } finally {
      await this.reload();
    }
  }
}
