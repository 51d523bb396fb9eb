// The page-wide answer of the AI pass status, with its time. Views that show it subscribe;
// it is asked again when older than a minute (ten seconds on window focus), one request at
// a time, and a failure keeps the old answer. Each account change is counted, so the stores
// that depend on the account (the settings) can follow it.
import * as account from "../commands/account";
import type { PassStatus } from "../commands/account";
import { Store } from "./store";

export const STALE_MS = 60_000;
export const FOCUS_STALE_MS = 10_000;

export interface PassStatusState {
  status: PassStatus | null;
  at: number;
  /** Counts the account changes (sign-in, sign-out, deletion) of this page. */
  changes: number;
}

export class PassStatusStore extends Store<PassStatusState> {
  private inFlight: Promise<void> | null = null;
  private users = 0;
  private stale = false;

  constructor(
    private readonly ask: () => Promise<PassStatus> = account.aiPassStatus,
    private readonly now: () => number = Date.now,
  ) {
    super({ status: null, at: 0, changes: 0 });
  }

  /** A view that shows the status; the returned function ends its use. */
  use(): () => void {
    this.users += 1;
    this.refresh(STALE_MS);
    let ended = false;
    return () => {
      if (!ended) this.users -= 1;
      ended = true;
    };
  }

  /** Asks again when there is no answer, it is marked stale or older than `maxAge`. */
  refresh(maxAge: number): Promise<void> {
    const { status, at } = this.get();
    if (this.inFlight) return this.inFlight;
    if (status && !this.stale && this.now() - at <= maxAge) return Promise.resolve();
    this.inFlight = this.ask()
      .then((answer) => {
        if (!answer || typeof answer !== "object") return;
        this.stale = false;
        this.update({ status: answer, at: this.now() });
      })
      .catch(() => undefined)
      .finally(() => {
        this.inFlight = null;
      });
    return this.inFlight;
  }

  onFocus = (): void => {
    if (this.users > 0) void this.refresh(FOCUS_STALE_MS);
  };

  /** The account changed (signed in, out, deleted): the old answer goes. */
  accountChanged(): void {
    this.set({ status: null, at: 0, changes: this.get().changes + 1 });
    if (this.users > 0) void this.refresh(STALE_MS);
  }

  /** Credits are being spent: the answer stays on show and is asked again, now for the views showing it, else at the next look. */
  markStale(): void {
    this.stale = true;
    if (this.users > 0) void this.refresh(STALE_MS);
  }
}
