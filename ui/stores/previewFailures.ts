// The last failure of each video's preview preparation, for every screen that shows the video.
import { Store } from "./store";

export class PreviewFailures extends Store<Record<string, string>> {
  constructor() {
    super({});
  }

  of(fileHash: string): string | null {
    return this.get()[fileHash] ?? null;
  }

  /** Sets a video's failure; null removes it. The same value again tells nobody. */
  setFailure(fileHash: string, message: string | null): void {
    const current = this.get();
    if ((current[fileHash] ?? null) === message) return;
    const next = { ...current };
    if (message === null) delete next[fileHash];
    else next[fileHash] = message;
    this.set(next);
  }
}
