// Changes that can be taken back: the Keep clips screen's (through each video's clips store)
// and the highlight editor's.
import { Store } from "./store";

export interface UndoEntry {
  label: string;
  run: () => Promise<void>;
}

export const UNDO_DEPTH = 10;

/** Changes that can be taken back, newest last, for one key (a video, or a video's run). */
export class UndoStack extends Store<{ entries: UndoEntry[]; running: boolean }> {
  private key: string | null = null;
  private emptied = 0;

  constructor() {
    super({ entries: [], running: false });
  }

  /** Empties the stack when the key changes. */
  follow(key: string | null): void {
    if (key === this.key) return;
    this.key = key;
    this.clear();
  }

  /** A video's project was deleted: a stack of it, or of one of its runs ("<hash>:<run>"), is emptied. */
  forget(fileHash: string): void {
    if (this.key === fileHash || this.key?.startsWith(`${fileHash}:`)) this.follow(null);
  }

  /** Whether the stack is still the one of this key (a change that answered late checks it before recording). */
  follows(key: string | null): boolean {
    return key === this.key;
  }

  /** A mark of now: the function says whether the stack was not emptied since (a change answered late records only then). */
  mark(): () => boolean {
    const at = this.emptied;
    return () => this.emptied === at;
  }

  clear(): void {
    this.emptied += 1;
    const { entries, running } = this.get();
    if (entries.length || running) this.set({ entries: [], running: false });
  }

  push(entry: UndoEntry): void {
    const entries = [...this.get().entries, entry];
    this.update({ entries: entries.slice(Math.max(0, entries.length - UNDO_DEPTH)) });
  }

  /**
   * Takes the place of a change asked now, before it answers, so that Ctrl+Z takes back the
   * newest change asked: run before its answer, the entry waits for it. Gives the function that
   * fills the place once the change has answered (null: it failed, or there is nothing to take
   * back, and the place goes). A place whose stack was emptied meanwhile stays gone.
   */
  reserve(label = "change"): (entry: UndoEntry | null) => void {
    let fill!: (entry: UndoEntry | null) => void;
    const filled = new Promise<UndoEntry | null>((resolve) => (fill = resolve));
    const place: UndoEntry = { label, run: async () => void (await (await filled)?.run()) };
    this.push(place);
    return (entry) => {
      fill(entry);
      const { entries } = this.get();
      if (!entries.includes(place)) return;
      this.update({ entries: entry ? entries.map((e) => (e === place ? entry : e)) : entries.filter((e) => e !== place) });
    };
  }

  newest(): UndoEntry | null {
    const { entries } = this.get();
    return entries.length ? entries[entries.length - 1] : null;
  }

  /** Takes the newest entry off and runs it; gives its failure, if any. Ignored while one runs. */
  async undo(): Promise<unknown> {
    const { entries, running } = this.get();
    if (running || !entries.length) return null;
    const entry = entries[entries.length - 1];
    this.set({ entries: entries.slice(0, -1), running: true });
    try {
      await entry.run();
      return null;
    } catch (failure) {
      return failure ?? new Error("undo failed");
    } finally {
      this.update({ running: false });
    }
  }
}
