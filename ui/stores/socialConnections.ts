// The platforms the user has connected, read when a view that lists them appears and again
// after every connect or disconnect, and those that can be connected at all, asked until the
// server has named them.
import * as social from "../commands/social";
import type { PlatformConnection } from "../commands/social";
import { Line } from "./line";
import { Store } from "./store";

export class ConnectionsStore extends Store<PlatformConnection[]> {
  /** The readings of the connections: only the newest shows. */
  private line = new Line<PlatformConnection[]>((list) => this.set(list));
  private openOnes: Promise<string[]> | null = null;

  constructor() {
    super([]);
  }

  /** Reads the connections; a failure gives none, and only the latest read counts. */
  load = (): Promise<void> =>
    this.line
      .read(() => social.socialConnections().then((list) => (Array.isArray(list) ? list : []), () => []))
      .then(() => undefined);

  /**
   * The platforms that can be connected, asked once per page. A failure, or an empty list (what
   * the native side answers when the server could not be reached), is asked again next time.
   */
  openPlatforms(): Promise<string[]> {
    const again = () => {
      this.openOnes = null;
      return [];
    };
    this.openOnes ??= social.openPlatforms().then((list) => (Array.isArray(list) && list.length ? list : again()), again);
    return this.openOnes;
  }
}
