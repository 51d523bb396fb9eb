// One line for each stored thing the page changes (a kind of settings record, a video's clips
// file, a run's highlight, a video's people, a run's rating, the watched folder). The native
// side answers commands in any order, so every save and every read of one thing goes through
// its line:
// - saves go out one at a time, in the order asked;
// - a save is worked out when it goes out, from the state the line last heard (the stored
//   state with every earlier change of the line applied), never from what was drawn;
// - an answer is shown only when nothing was asked of the line after it, so an older read or
//   save never replaces a newer one;
// - a change the user has begun but not yet asked (a slider's timer, a drag) is held on the
//   line, and whatever depends on the line's saves asks them first (`settled`).
// - when the newest ask fails, the last answer that went through is shown;
// - work that depends on the thing without changing it (a job, a make, another screen's view)
//   goes out once the line has settled (`after`).
// Each line opens a turn of its key (commands/stored.ts) while its work runs, and a command
// that changes or reads a stored thing is refused outside its thing's turns: no caller can go
// around the line.
// A line is itself a store of the newest answer shown, for screens that draw it as it comes.
import { openTurn } from "../commands/stored";
import { Store } from "./store";

export class Line<S> extends Store<S | undefined> {
  private tail: Promise<void> = Promise.resolve();
  private asked = 0;
  private waiting = 0;
  private held = new Set<() => void>();
  /** Changes asked that wait for work beside the line before they go on it (`saveAfter`). */
  private waitingOut = new Set<Promise<unknown>>();
  private stored: S | undefined;
  private answered = false;
  private shown = false;
  private failedAt = 0;
  /**
   * The failure of a save not yet said: kept by the line, not the screen, so one that fails
   * after the user left its screen is said there on return. A save asked after it that goes
   * through, or `said`, lets go of it.
   */
  readonly failure = new Store<unknown>(null);

  /** `show` hears each answer that nothing asked later can replace; `key` names the stored thing. */
  constructor(
    private show: (state: S) => void = () => undefined,
    readonly key = "",
  ) {
    super(undefined);
  }

  /** The one owner that hears each answer shown from now on (a video's clips store made again for a line kept). */
  showTo(show: (state: S) => void): void {
    this.show = show;
  }

  /** The failure kept has been said where the user is. */
  said(): void {
    this.failure.set(null);
  }

  /** The thing was deleted: what the line last heard of it, and its failure, go. Nothing asked may be on its way. */
  forget(): void {
    if (this.pending()) return;
    this.stored = undefined;
    this.answered = false;
    this.shown = false;
    this.failure.set(null);
    this.set(undefined);
  }

  /** Whether saves or reads of the line are still on their way. */
  busy(): boolean {
    return this.waiting > 0 || this.waitingOut.size > 0;
  }

  /** Whether anything is on its way or held: `settled` then has something to wait for. */
  pending(): boolean {
    return this.waiting > 0 || this.held.size > 0 || this.waitingOut.size > 0;
  }

  /** A mark of now: the function says whether nothing was asked of the line since. */
  mark(): () => boolean {
    const at = this.asked;
    return () => this.asked === at;
  }

  /**
   * A change of the stored thing. It goes out once everything asked before it has settled;
   * `work` gets the state those left and gives the state its answer leaves. A failure is passed
   * on and leaves the state as it was.
   */
  save(work: (state: S | undefined) => Promise<S>): Promise<S> {
    return this.enqueue(() => work(this.stored), true);
  }

  /**
   * A change that must not go out before `until` has answered (work beside the line that
   * writes the same part of the thing, an AI suggestion on one clip): it goes on the line then,
   * worked out on the state the line has by that time. Nothing else of the line waits for it,
   * but whatever settles the line from now on does.
   */
  saveAfter(until: Promise<unknown>, work: (state: S | undefined) => Promise<S>): Promise<S> {
    const done = until.then(
      () => this.save(work),
      () => this.save(work),
    );
    this.waitingOut.add(done);
    const drop = () => void this.waitingOut.delete(done);
    done.then(drop, drop);
    return done;
  }

  /** Reads the stored thing again, after everything asked before it. */
  read(read: () => Promise<S>): Promise<S> {
    return this.enqueue(read, false);
  }

  /**
   * Work that reads the stored thing without changing it (a job, a make, another screen's
   * read): it goes out once everything asked of the line so far has settled, beside whatever
   * is asked after it.
   */
  after<T>(work: () => Promise<T>): Promise<T> {
    // Nothing to wait for: it goes out at once.
    if (!this.pending()) return this.turn(work);
    return this.settled().then(() => this.turn(work));
  }

  private async turn<T>(work: () => Promise<T>): Promise<T> {
    const close = openTurn(this.key, false);
    try {
      return await work();
    } finally {
      close();
    }
  }

  /**
   * Holds a change begun but not yet asked; `ask` sends it now. Gives the function that lets
   * go of it (once asked, or dropped).
   */
  hold(ask: () => void): () => void {
    this.held.add(ask);
    return () => void this.held.delete(ask);
  }

  /** Asks every change held, then settles once everything asked of the line has. */
  async settled(): Promise<void> {
    // Only what was asked so far: a change asked later to wait for work that itself waits here would never settle.
    const waitingOut = Array.from(this.waitingOut);
    for (const ask of Array.from(this.held)) {
      this.held.delete(ask);
      ask();
    }
    await this.tail;
    await Promise.allSettled(waitingOut);
  }

  private enqueue(work: () => Promise<S>, change: boolean): Promise<S> {
    const n = ++this.asked;
    this.waiting += 1;
    const run = async () => {
      const close = openTurn(this.key, change);
      try {
        const state = await work();
        if (change && n > this.failedAt) this.failure.set(null);
        this.stored = state;
        this.answered = true;
        this.shown = false;
        if (this.asked === n) this.showStored();
        return state;
      } catch (failure) {
        if (change) {
          this.failedAt = n;
          this.failure.set(failure ?? new Error("save failed"));
        }
        // The newest ask failed: an earlier answer that nothing showed is the state now.
        if (this.asked === n && this.answered && !this.shown) this.showStored();
        throw failure;
      } finally {
        close();
        this.waiting -= 1;
      }
    };
    const next = this.tail.then(run);
    this.tail = next.then(
      () => undefined,
      () => undefined,
    );
    return next;
  }

  private showStored(): void {
    const state = this.stored as S;
    this.shown = true;
    this.set(state);
    this.show(state);
  }
}

/**
 * The lines of things of one sort (or of any sort, by key: "rating:12", "people:<hash>"), each
 * made on first use and kept while the page is up.
 */
export class Lines<S> {
  private lines = new Map<string, Line<S>>();

  /** `prefix` goes before every key: the kind of thing the lines hold ("settings:"). */
  constructor(private readonly prefix = "") {}

  /** A video's project was deleted: each of its lines forgets what it heard ("clips:<hash>", "cut-name:<hash>:<run>", a name line's "<hash>"). */
  forgetOf(fileHash: string): void {
    const named = (key: string) => key === fileHash || key.endsWith(`:${fileHash}`) || key.startsWith(`${fileHash}:`) || key.includes(`:${fileHash}:`);
    for (const [key, line] of this.lines) if (named(key)) line.forget();
  }

  /** How many lines have saves or reads on their way. */
  busy(): number {
    let n = 0;
    for (const line of this.lines.values()) if (line.busy()) n += 1;
    return n;
  }

  /** Settles once everything asked of every line so far has. */
  async settled(): Promise<void> {
    await Promise.all(Array.from(this.lines.values(), (line) => line.settled()));
  }

  /**
   * Work that reads these things: it goes out once each of their lines has settled (`Line.after`).
   * A key ending in "*" names every thing of its kind ("cut-name:*": every highlight's name), for
   * a read of them all: it waits for every line of that kind.
   */
  after<T>(keys: string[], work: () => Promise<T>): Promise<T> {
    const [first, ...rest] = keys;
    if (first === undefined) return work();
    if (first.endsWith("*")) return this.afterEvery(first, () => this.after(rest, work));
    return this.of(first).after(() => this.after(rest, work));
  }

  private async afterEvery<T>(key: string, work: () => Promise<T>): Promise<T> {
    const kind = key.slice(0, -1);
    const of = Array.from(this.lines).filter(([k, line]) => k.startsWith(kind) && line.pending());
    if (of.length) await Promise.all(of.map(([, line]) => line.settled()));
    const close = openTurn(this.prefix + key, false);
    try {
      return await work();
    } finally {
      close();
    }
  }

  /**
   * A stored thing that is gone (its project deleted): its line, with what it last showed, goes
   * once nothing is on its way on it, so the thing made again starts clean.
   */
  forget(key: string): void {
    const line = this.lines.get(key);
    if (!line) return;
    if (!line.pending()) {
      this.lines.delete(key);
      return;
    }
    void line.settled().then(() => {
      if (this.lines.get(key) === line && !line.pending()) this.lines.delete(key);
    });
  }

  of<T extends S = S>(key: string): Line<T> {
    let line = this.lines.get(key);
    if (!line) {
      line = new Line<S>(undefined, this.prefix + key);
      this.lines.set(key, line);
    }
    return line as unknown as Line<T>;
  }
}
