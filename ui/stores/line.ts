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
// A line is itself a store of the newest answer shown, for screens that draw it as it comes.
import { Store } from "./store";

export class Line<S> extends Store<S | undefined> {
  private tail: Promise<void> = Promise.resolve();
  private asked = 0;
  private waiting = 0;
  private held = new Set<() => void>();
  private stored: S | undefined;

  /** `show` hears each answer that nothing asked later can replace. */
  constructor(private readonly show: (state: S) => void = () => undefined) {
    super(undefined);
  }

  /** Whether saves or reads of the line are still on their way. */
  busy(): boolean {
    return this.waiting > 0;
  }

  /** Whether anything is on its way or held: `settled` then has something to wait for. */
  pending(): boolean {
    return this.waiting > 0 || this.held.size > 0;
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
    return this.enqueue(() => work(this.stored));
  }

  /** Reads the stored thing again, after everything asked before it. */
  read(read: () => Promise<S>): Promise<S> {
    return this.enqueue(read);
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
    for (const ask of Array.from(this.held)) {
      this.held.delete(ask);
      ask();
    }
    await this.tail;
  }

  private enqueue(work: () => Promise<S>): Promise<S> {
    const n = ++this.asked;
    this.waiting += 1;
    const run = async () => {
      try {
        const state = await work();
        this.stored = state;
        if (this.asked === n) {
          this.set(state);
          this.show(state);
        }
        return state;
      } finally {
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
}

/**
 * The lines of things of one sort (or of any sort, by key: "rating:12", "people:<hash>"), each
 * made on first use and kept while the page is up.
 */
export class Lines<S> {
  private lines = new Map<string, Line<S>>();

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

  of<T extends S = S>(key: string): Line<T> {
    let line = this.lines.get(key);
    if (!line) {
      line = new Line<S>();
      this.lines.set(key, line);
    }
    return line as unknown as Line<T>;
  }
}
