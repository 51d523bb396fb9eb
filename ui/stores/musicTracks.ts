// The page's one list of music tracks: loaded on first use, reloaded after every add or
// remove (each through the list's line, so only the newest reading shows), and every view
// showing tracks is told.
import * as music from "../commands/music";
import type { MusicTrack } from "../commands/music";
import { Line } from "./line";
import { Store } from "./store";

export interface MusicTracksState {
  /** Null until the first load answers. */
  tracks: MusicTrack[] | null;
}

export class MusicTracksStore extends Store<MusicTracksState> {
  private loading: Promise<void> | null = null;
  private line = new Line<MusicTrack[]>((tracks) => this.update({ tracks }), "music");
  private readList = async () => {
    const tracks = await music.musicTracks();
    return Array.isArray(tracks) ? tracks : [];
  };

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
      await this.line.read(this.readList);
    } catch {
      if (this.get().tracks === null) this.update({ tracks: [] });
    }
  }

  /** The list after a change: read again, or as shown when that read fails. */
  private listAfter = () => this.readList().catch(() => this.get().tracks ?? []);

  /** Adds the user's own track and answers it once the list has it. */
  async add(path: string): Promise<MusicTrack> {
    let track: MusicTrack | null = null;
    await this.line.save(async () => {
      track = await music.addMusic(path);
      return this.listAfter();
    });
    return track!;
  }

  /** Removes a track; the list is read again, a failure too (which is passed on). */
  async remove(id: string): Promise<void> {
    try {
      await this.line.save(async () => {
        await music.removeMusic(id);
        return this.listAfter();
      });
    } catch (failure) {
      await this.reload();
      throw failure;
    }
  }
}
