// The page-wide answer of the AI pass status, with its time. Views that show it subscribe;
// it is asked again when older than a minute (ten seconds on window focus), one request at
// a time, and a failure keeps the old answer.
import * as account from "../commands/account";
import type { PassStatus } from "../commands/account";
import { Store } from "./store";

export const STALE_MS = 60_000;
export const FOCUS_STALE_MS = 10_000;
export const ACCOUNT_CHANGED_EVENT = "tovu:account-changed";

export interface PassStatusState {
  status: PassStatus | null;
  at: number;
}

export class PassStatusStore extends Store<PassStatusState> {
  private inFlight: Promise<void> | null = null;
  private users = 0;

  constructor(
    private readonly ask: () => Promise<PassStatus> = account.aiPassStatus,
    private readonly now: () => number = Date.now,
  ) {
    super({ status: null, at: 0 });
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

  /** Asks again when there is no answer or it is older than `maxAge`. */
  refresh(maxAge: number): Promise<void> {
    const { status, at } = this.get();
    if (this.inFlight) return this.inFlight;
    if (status && this.now() - at <= maxAge) return Promise.resolve();
    this.inFlight = this.ask()
      .then((answer) => {
        if (answer && typeof answer === "object" && !answer.error) this.set({ status: answer, at: this.now() });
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

  /** Credits are being spent: the answer is kept on show but asked again at the next look. */
  markStale(): void {
    this.update({ at: 0 });
    if (this.users > 0) void this.refresh(STALE_MS);
  }

  /** The account changed (signed in, out, deleted): the old answer goes. */
  accountChanged(): void {
    this.set({ status: null, at: 0 });
    window.dispatchEvent(new CustomEvent(ACCOUNT_CHANGED_EVENT));
    if (this.users > 0) void this.refresh(STALE_MS);
  }
}

export const passStatus = new PassStatusStore();
if (typeof window !== "undefined") window.addEventListener("focus", passStatus.onFocus);
