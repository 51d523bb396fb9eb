// The platforms the user has connected, read when a view that lists them appears and again
// after every connect or disconnect, those that can be connected at all, asked until the
// server has named them, and each platform's connect or disconnect under way.
import * as social from "../commands/social";
import type { PlatformConnection, PlatformKey } from "../commands/social";
import { errorText } from "../core/format";
import { Line } from "./line";
import { Store } from "./store";

export type ConnectPhase = "idle" | "connecting" | "cancelling" | "disconnecting";

/** A platform's connect or disconnect: what runs now, and the failure of the last one. */
export interface ConnectAct {
  phase: ConnectPhase;
  error: string | null;
}

export const NO_ACT: ConnectAct = { phase: "idle", error: null };

export class ConnectionsStore extends Store<PlatformConnection[]> {
  /** The readings of the connections: only the newest shows. */
  private line = new Line<PlatformConnection[]>((list) => this.set(list));
  private openOnes: Promise<string[]> | null = null;
  /**
   * Each platform's connect or disconnect, kept by the page rather than by the sheet that
   * asked: a connect waiting in the browser still shows, with its Cancel, in a sheet closed and
   * opened again, and is never asked a second time while it waits.
   */
  readonly acts = new Store<Partial<Record<string, ConnectAct>>>({});

  constructor() {
    super([]);
  }

  /** Reads the connections; a failure gives none, and only the latest read counts. */
  load = (): Promise<void> =>
    this.line
      .read(() => social.socialConnections().then((list) => (Array.isArray(list) ? list : []), () => []))
      .then(() => undefined);

  act(platform: string): ConnectAct {
    return this.acts.get()[platform] ?? NO_ACT;
  }

  private setAct(platform: string, patch: Partial<ConnectAct>): void {
    this.acts.set({ ...this.acts.get(), [platform]: { ...this.act(platform), ...patch } });
  }

  /** Runs one connect or disconnect, unless one of the platform's runs; then reads the connections again. */
  private async run(platform: PlatformKey, phase: ConnectPhase, action: () => Promise<unknown>): Promise<void> {
    if (this.act(platform).phase !== "idle") return;
    this.setAct(platform, { phase, error: null });
    try {
      await action();
      void this.load();
    } catch (e) {
      this.setAct(platform, { error: errorText(e) });
    } finally {
      this.setAct(platform, { phase: "idle" });
    }
  }

  /** Connects in the browser; ends when the browser's sign-in does. */
  connect = (platform: PlatformKey): Promise<void> => this.run(platform, "connecting", () => social.connectPlatform(platform));

  disconnect = (platform: PlatformKey): Promise<void> => this.run(platform, "disconnecting", () => social.disconnectPlatform(platform));

  /** Stops the platform's connect waiting in the browser. */
  cancelConnect = (platform: PlatformKey): void => {
    if (this.act(platform).phase !== "connecting") return;
    this.setAct(platform, { phase: "cancelling" });
    void social.cancelConnect().catch(() => undefined);
  };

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
