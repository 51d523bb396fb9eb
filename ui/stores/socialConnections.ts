// The platforms the user has connected, read when a view that lists them appears and again
// after every connect or disconnect, and those that can be connected at all, asked once.
import * as social from "../commands/social";
import type { PlatformConnection } from "../commands/social";
import { Store } from "./store";

export class ConnectionsStore extends Store<PlatformConnection[]> {
  private reads = 0;
  private openOnes: Promise<string[]> | null = null;

  constructor() {
    super([]);
  }

  /** Reads the connections; a failure gives none, and only the latest read counts. */
  load = (): Promise<void> => {
    const read = ++this.reads;
    return social.socialConnections().then(
      (list) => {
        if (read === this.reads) this.set(Array.isArray(list) ? list : []);
      },
      () => {
        if (read === this.reads) this.set([]);
      },
    );
  };

  /** The platforms that can be connected, asked once per page; a failure is asked again next time. */
  openPlatforms(): Promise<string[]> {
    this.openOnes ??= social.openPlatforms().then(
      (list) => (Array.isArray(list) ? list : []),
      () => {
        this.openOnes = null;
        return [];
      },
    );
    return this.openOnes;
  }
}
