// Changes that can be taken back: the Keep clips screen's (through each video's clips store)
// and the highlight editor's.
import { Store } from "./store";

export interface UndoEntry {
  label: string;
  run: () => Promise<void>;
}

export const UNDO_DEPTH = 10;

/** A change asked: its entry once it has answered (null while it waits). */
interface Asked {
  entry: UndoEntry | null;
  /** Takes the change back, once it has answered. */
  run: () => Promise<void>;
}

/**
 * Changes that can be taken back, newest last, for one key (a video, or a video's run). A change
 * takes its place when it is asked, so Ctrl+Z takes back the newest asked, but shows as an entry
 * only once it has answered; one that fails leaves nothing and pushes nothing out.
 */
export interface UndoState {
  entries: UndoEntry[];
  running: boolean;
  /** The newest change asked is still on its way: what Undo would take back has no entry shown yet. */
  waiting: boolean;
}

export class UndoStack extends Store<UndoState> {
  private key: string | null = null;
  private emptied = 0;
  private asked: Asked[] = [];
  /** Where taking changes back gave things new ids (a moment of the user's added again): an id → the id it has now. */
  private renamed = new Map<number, number>();

  constructor() {
    super({ entries: [], running: false, waiting: false });
  }

  /** Empties the stack when the key changes. */
  follow(key: string | null): void {
    if (key === this.key) return;
    this.key = key;
    this.clear();
  }

  /** A project deleted: a stack of its video ("<file hash>" or "<file hash>:<run>") is emptied and follows nothing. */
  forget(fileHash: string): void {
    if (this.key !== null && (this.key === fileHash || this.key.startsWith(`${fileHash}:`))) this.follow(null);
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
    this.asked = [];
    this.renamed.clear();
    const { entries, running, waiting } = this.get();
    if (entries.length || running || waiting) this.set({ entries: [], running: false, waiting: false });
  }

  /** The id a thing known by this id has now, after every change taken back that gave it a new one. */
  idNow(id: number): number {
    let at = id;
    for (let i = 0; i <= this.renamed.size && this.renamed.has(at); i++) at = this.renamed.get(at)!;
    return at;
  }

  /** A change taken back gave a thing a new id: older entries naming the old one reach it. */
  renamedTo(from: number, to: number): void {
    this.renamed.delete(to);
    if (from !== to) this.renamed.set(from, to);
  }

  private answered(): UndoEntry[] {
    return this.asked.flatMap((a) => (a.entry ? [a.entry] : []));
  }

  /** Shows the entries of the changes that have answered, the oldest going beyond the depth. */
  private show(): void {
    let over = this.answered().length - UNDO_DEPTH;
    if (over > 0) this.asked = this.asked.filter((a) => !(a.entry && over-- > 0));
    this.update({ entries: this.answered(), waiting: this.newestWaits() });
  }

  private newestWaits(): boolean {
    const newest = this.asked[this.asked.length - 1];
    return !!newest && newest.entry === null;
  }

  push(entry: UndoEntry): void {
    this.asked.push({ entry, run: entry.run });
    this.show();
  }

  /**
   * Takes the place of a change asked now, before it answers, so that Ctrl+Z takes back the
   * newest change asked: run before its answer, it waits for it. Gives the function that fills
   * the place once the change has answered (null: it failed, or there is nothing to take back,
   * and the place goes). A place whose stack was emptied meanwhile stays gone.
   */
  reserve(): (entry: UndoEntry | null) => void {
    let fill!: (entry: UndoEntry | null) => void;
    const filled = new Promise<UndoEntry | null>((resolve) => (fill = resolve));
    const place: Asked = { entry: null, run: async () => void (await (await filled)?.run()) };
    this.asked.push(place);
    this.update({ waiting: true });
    return (entry) => {
      fill(entry);
      const at = this.asked.indexOf(place);
      if (at < 0) return;
      if (entry) place.entry = entry;
      else this.asked.splice(at, 1);
      this.show();
    };
  }

  /** The newest entry shown: of the newest change that has answered. */
  newest(): UndoEntry | null {
    const { entries } = this.get();
    return entries.length ? entries[entries.length - 1] : null;
  }

  /** Whether there is a change to take back, answered or still on its way. */
  canUndo(): boolean {
    return this.asked.length > 0 && !this.get().running;
  }

  /** Takes the newest change asked off and runs its entry (once it has answered); gives its failure, if any. Ignored while one runs. */
  async undo(): Promise<unknown> {
    if (!this.canUndo()) return null;
    const newest = this.asked.pop()!;
    this.update({ entries: this.answered(), running: true, waiting: this.newestWaits() });
    try {
      await newest.run();
      return null;
    } catch (failure) {
      return failure ?? new Error("undo failed");
    } finally {
      this.update({ running: false });
    }
  }
}
