// Listening to a track before choosing it: one track plays at a time on the page, once, at a
// fixed volume; its end or an error stops it.
import { assetUrl } from "../core/files";
import { Store } from "./store";

export const LISTEN_VOLUME = 0.7;

export class TrackListening extends Store<{ playing: string | null }> {
  private audio: HTMLAudioElement | null = null;

  constructor() {
    super({ playing: null });
  }

  /** Plays the track, stopping any other; pressing the playing one stops it. */
  toggle = (id: string, path: string): void => {
    if (this.get().playing === id) {
      this.stop();
      return;
    }
    this.stop();
    const url = assetUrl(path);
    if (!url) return;
    const audio = new Audio(url);
    audio.volume = LISTEN_VOLUME;
    const done = () => {
      if (this.audio === audio) this.stop();
    };
    audio.addEventListener("ended", done);
    audio.addEventListener("error", done);
    this.audio = audio;
    this.update({ playing: id });
    audio.play().catch(done);
  };

  stop = (): void => {
    this.audio?.pause();
    this.audio = null;
    this.update({ playing: null });
  };
}
