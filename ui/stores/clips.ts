// One owner for each video's clips: its clips file as last read or written, every change to
// it (one at a time, in the order asked), the undo entries of those changes, and whoever
// follows them. Screens, the posting queue and the project's counts all go through it.
import * as clipCommands from "../commands/clips";
import { clipsKey } from "../commands/stored";
import { errorText } from "../core/format";
import type { Clip, ClipEdit, ClipsView } from "../commands/clips";
import { Lines, type Line } from "./line";
import { Store } from "./store";
import { UndoStack, type UndoEntry } from "./undo";

/** How close two bounds must be to name the same clip: the native side's tolerance. */
export const CLIP_TOLERANCE_S = 0.005;

export interface ClipBounds {
  startS: number;
  endS: number;
}

export const sameClip = (a: ClipBounds, b: ClipBounds): boolean =>
  Math.abs(a.startS - b.startS) < CLIP_TOLERANCE_S && Math.abs(a.endS - b.endS) < CLIP_TOLERANCE_S;

/** Where the finder first put a clip: it stays the same however the clip is trimmed. */
export const foundStartOf = (clip: { startS: number; found?: { startS?: unknown } | null }): number => {
  const found = clip.found?.startS;
  return typeof found === "number" && Number.isFinite(found) ? found : clip.startS;
};

/** The failure of a change refused while this video's save job runs: nothing was sent, and there is nothing to show. */
export class Refused extends Error {
  constructor() {
    super("");
  }
}

/** A change of a clip: a patch, or how to make one from the clip as stored when it goes out (null: nothing to change). */
export type ClipEditOf = ClipEdit | ((clip: Clip) => ClipEdit | null);

export interface EditOptions {
  /** Runs too when the change is taken back (a kept clip's own marks, the clip shown). */
  alsoOnUndo?: () => void;
  /** No undo entry: the change is itself an undo, or nothing to take back. */
  noUndo?: boolean;
}

export interface ClipsState {
  /** The clips file as last read or written; null while it is not read, or when there is none. */
  view: ClipsView | null;
  loaded: boolean;
  /** Changes that failed and are not yet said: kept here, so a failure after the user left the video is said on return. */
  failures?: string[];
  /** AI asks of a clip (`askKey`): on their way, or the failure of the last, shown until the next. */
  asks?: Record<string, AskState>;
}

export interface AskState {
  busy: boolean;
  failure: string | null;
}

const NO_ASK: AskState = { busy: false, failure: null };

/** An AI ask of one clip, known by what is asked and where the finder put the clip, however it was trimmed since. */
const askKey = (what: string, clip: { startS: number; found?: { startS?: unknown } | null }) => `${what}@${foundStartOf(clip)}`;

const boundsKey = (b: ClipBounds) => `${b.startS}-${b.endS}`;

/**
 * A clip as it will be once a change still on its way is written: its values (kept, title,
 * cut words, music, the shots used). A move (a trim, a reset) shows when it is answered.
 */
function withChange(clip: Clip, change: ClipEdit): Clip {
  const next = { ...clip };
  if (typeof change.kept === "boolean") next.kept = change.kept;
  if (change.title !== undefined) next.title = change.title;
  if (change.cutWords !== undefined) next.cutWords = change.cutWords ?? [];
  else if (change.reset === true) next.cutWords = [];
  if (change.music !== undefined) next.music = change.music;
  const use = change.brollUse;
  if (Array.isArray(use) && next.broll) next.broll = next.broll.map((shot, i) => (i < use.length ? { ...shot, use: use[i] === true } : shot));
  return next;
}
const MAX_MOVES = 32;

/** Whether a change moves its clip's bounds (a trim, a step, a reset), so that the clip is known by others afterwards. */
const movesBounds = (change: ClipEdit): boolean => typeof change.startS === "number" || typeof change.endS === "number" || change.reset === true;

/** The clips of one video. */
export class VideoClips extends Store<ClipsState> {
  readonly undo = new UndoStack();
  /** Every read and write of this video's clips file: the page's one line of it. */
  readonly line: Line<ClipsView | null>;
  /** Where changes moved clips: the bounds a clip had → the bounds it has now. */
  private moves = new Map<string, ClipBounds>();
  /** AI suggestions on their way: the clip each was asked for, and its answer. */
  private suggesting = new Set<{ target: ClipBounds; done: Promise<unknown> }>();
  /** The answer of each AI ask on its way, by `askKey`: the same ask again waits for it. */
  private asking = new Map<string, Promise<ClipsView>>();

  constructor(
    readonly fileHash: string,
    private told: (store: VideoClips) => void = () => undefined,
    /** Whether changes are refused now (a save job of this video runs). */
    readonly refused: () => boolean = () => false,
    lines: Lines<unknown> = new Lines(),
  ) {
    super({ view: null, loaded: false });
    this.line = lines.of<ClipsView | null>(clipsKey(fileHash));
    this.line.showTo((view) => this.show(view));
  }

  clips(): Clip[] {
    return this.get().view?.clips ?? [];
  }

  /** The bounds a clip known by these has now, after every move this store made. */
  current(bounds: ClipBounds): ClipBounds {
    let at = bounds;
    for (let i = 0; i < MAX_MOVES; i++) {
      const moved = this.moves.get(boundsKey(at));
      if (!moved) break;
      at = moved;
    }
    return at;
  }

  /** The clip known by these bounds, wherever changes have moved it since. */
  find(bounds: ClipBounds, clips: Clip[] = this.clips()): Clip | undefined {
    const at = this.current(bounds);
    return clips.find((c) => sameClip(c, at));
  }

  /** Shows a list; every follower hears of it. */
  show(view: ClipsView | null): void {
    this.update({ view, loaded: true });
    this.told(this);
  }

  private failed(failure: unknown): void {
    if (failure instanceof Refused) return;
    this.update({ failures: [...(this.get().failures ?? []), errorText(failure)] });
  }

  /** The failure at `at` has been read. */
  dismissFailure(at: number): void {
    this.update({ failures: (this.get().failures ?? []).filter((_f, i) => i !== at) });
  }

  /** Reads the clips file again (after the changes asked before). */
  load = (): Promise<ClipsView | null> => this.line.read(() => clipCommands.clips(this.fileHash));

  /** Whether changes wait to be written. */
  busy(): boolean {
    return this.line.busy();
  }

  /** Sends every change begun or asked (a slid volume, a keep), and settles once they are written; null when there is none. */
  settled(): Promise<void> | null {
    return this.line.pending() ? this.line.settled() : null;
  }

  /** Holds a change begun but not yet asked (a volume being slid); `ask` sends it. Gives the function that lets go of it. */
  hold = (ask: () => void): (() => void) => this.line.hold(ask);

  private patchShown(target: ClipBounds, patch: (clip: Clip) => Clip): void {
    const view = this.get().view;
    // Moves answered while later work waits are not shown yet: the list shown may still hold the clip where it was.
    const clip = view && (this.find(target, view.clips) ?? view.clips.find((c) => sameClip(c, target)));
    if (!view || !clip) return;
    this.update({ view: { ...view, clips: view.clips.map((c) => (c === clip ? patch(c) : c)) }, loaded: true });
    this.told(this);
  }

  /**
   * Edits one clip, known by the bounds it had when the change was asked. Its values show at
   * once, so that the list shown is the file with every change still on its way applied. A
   * change given as a function is worked out again when it goes out, on the clip as stored by
   * then (a second "5s earlier" moves the start the first left). Keeping, dropping and trims
   * can be taken back. A failure is passed on, and the list is read again; a refusal (a save
   * job of this video runs) is passed on and nothing is sent.
   */
  edit(target: ClipBounds, change: ClipEditOf, options: EditOptions = {}): Promise<ClipsView> {
    if (this.refused()) return Promise.reject(new Refused());
    // The undo's place is taken when the change is asked: Ctrl+Z takes back the newest asked.
    const undoable = typeof change === "function" || typeof change.kept === "boolean" || (typeof change.startS === "number" && typeof change.endS === "number");
    const place = options.noUndo || !undoable ? null : this.undo.reserve();
    const shownClip = this.find(target) ?? this.clips().find((c) => sameClip(c, target));
    const shownChange = typeof change === "function" ? (shownClip ? change(shownClip) : null) : change;
    if (shownChange) this.patchShown(target, (c) => withChange(c, shownChange));
    const found = shownClip ? foundStartOf(shownClip) : target.startS;
    // A suggestion on this clip writes it by its bounds when it answers: a move waits for that answer.
    const moving = shownChange ? movesBounds(shownChange) : typeof change === "function";
    const until = moving ? this.suggestionsOn(target) : [];
    const written = this.write(target, until, async (at, stored) => {
      const clip = stored && (this.find(target, stored.clips) ?? stored.clips.find((c) => sameClip(c, at)));
      const asked = typeof change === "function" ? change(clip ?? shownClip ?? ({ ...target, cutWords: [] } as unknown as Clip)) : change;
      if (!asked) {
        place?.(null);
        return (stored ?? (await clipCommands.clips(this.fileHash))) as ClipsView;
      }
      const view = await clipCommands.editClip(this.fileHash, at.startS, at.endS, asked);
      const moveTo = typeof asked.startS === "number" && typeof asked.endS === "number" ? { startS: asked.startS, endS: asked.endS } : null;
      const moved = view.clips.find((c) => foundStartOf(c) === found) ?? (moveTo && view.clips.find((c) => sameClip(c, moveTo))) ?? null;
      if (moved && !sameClip(moved, at)) this.moved(at, moved);
      // A change answered after its video was left fills nothing: that stack was emptied.
      place?.(this.undoOf(asked, at, moved ?? at, options));
      return view;
    });
    written.catch((failure) => {
      place?.(null);
      this.failed(failure);
    });
    return written;
  }

  /**
   * An AI suggestion for one clip (its lines, its shots): seconds of asking that must not hold
   * the video's edits up. It goes out once the changes asked before it are written, on the clip
   * where they left it, and waits beside the line; the native side writes only that clip's
   * suggestion, under the clips file's lock, over the file as it is by then, finding the clip
   * by its bounds: a change that would move that clip waits until it has answered (`edit`).
   * The list is read again through the line afterwards, a failure too.
   */
  suggest(target: ClipBounds, ask: (at: ClipBounds) => Promise<ClipsView>, what = "suggestion"): Promise<ClipsView> {
    if (this.refused()) return Promise.reject(new Refused());
    // The ask is the clip's, not the editor's: one on its way and its failure stay when the editor shows another tab.
    const key = askKey(what, this.find(target) ?? target);
    const going = this.asking.get(key);
    if (going) return going;
    const done = this.line.after(() => ask(this.current(target)));
    this.asking.set(key, done);
    this.setAsk(key, { busy: true, failure: null });
    done.then(
      () => this.setAsk(key, null),
      (failure) => this.setAsk(key, failure instanceof Refused ? null : { busy: false, failure: errorText(failure) }),
    );
    const entry = { target, done };
    this.suggesting.add(entry);
    const answered = () => {
      this.suggesting.delete(entry);
      return this.load().catch(() => undefined);
    };
    void done.then(answered, answered);
    return done;
  }

  /** The AI ask of a clip: on its way, or the failure of the last. */
  askOf(what: string, clip: { startS: number; found?: { startS?: unknown } | null }): AskState {
    return this.get().asks?.[askKey(what, clip)] ?? NO_ASK;
  }

  private setAsk(key: string, state: AskState | null): void {
    if (!state?.busy) this.asking.delete(key);
    const { [key]: _was, ...asks } = this.get().asks ?? {};
    this.update({ asks: state ? { ...asks, [key]: state } : asks });
  }

  /** The answers of the suggestions on their way for the clip known by these bounds. */
  private suggestionsOn(target: ClipBounds): Promise<unknown>[] {
    const at = this.current(target);
    return Array.from(this.suggesting, (s) => (sameClip(this.current(s.target), at) ? s.done : null)).filter((d) => d !== null);
  }

  private write(
    target: ClipBounds,
    until: Promise<unknown>[],
    work: (at: ClipBounds, stored: ClipsView | null | undefined) => Promise<ClipsView>,
  ): Promise<ClipsView> {
    const save = (stored: ClipsView | null | undefined) => work(this.current(target), stored);
    const done = (until.length ? this.line.saveAfter(Promise.allSettled(until), save) : this.line.save(save)) as Promise<ClipsView>;
    done.catch(() => void this.load().catch(() => undefined));
    return done;
  }

  private moved(from: ClipBounds, to: ClipBounds): void {
    this.moves.delete(boundsKey(to));
    this.moves.set(boundsKey(from), { startS: to.startS, endS: to.endS });
  }

  /** What takes a change back: keeping, dropping and trims can be; anything else gives null. */
  private undoOf(change: ClipEdit, was: ClipBounds, now: ClipBounds, options: EditOptions): UndoEntry | null {
    if (typeof change.kept === "boolean") {
      const back = !change.kept;
      return {
        label: change.kept ? "keep" : "drop",
        run: async () => {
          await this.edit(now, { kept: back }, { noUndo: true });
          options.alsoOnUndo?.();
        },
      };
    }
    if (typeof change.startS === "number" && typeof change.endS === "number") {
      return {
        label: "trim",
        run: async () => {
          await this.edit(now, { startS: was.startS, endS: was.endS }, { noUndo: true });
          options.alsoOnUndo?.();
        },
      };
    }
    return null;
  }

  /**
   * Takes the newest change back. Taking back is an edit, whose failure is kept with the
   * others' (`failures`) and said once there. The list is read again in any case.
   */
  async undoNewest(): Promise<void> {
    if (!this.undo.canUndo()) return;
    if (this.refused()) return;
    await this.undo.undo();
    await this.load().catch(() => undefined);
  }

  /**
   * Changes a clip's posting plan from the plan the file holds now (`change` gets the stored
   * value, or undefined for a clip without one). The plan read goes with the change, so that
   * the native side writes only what the change touched over what the file holds by then (a
   * post noted meanwhile stays). It shows at once; gives the list written, or nothing when the
   * clip is gone.
   */
  changePlan(target: ClipBounds, change: (stored: unknown) => unknown): Promise<Clip[] | undefined> {
    this.patchShown(target, (c) => ({ ...c, post: change(c.post) as Clip["post"] }));
    return this.line.save(async () => {
      const fresh = await clipCommands.clips(this.fileHash);
      const clip = fresh && this.find(target, fresh.clips);
      if (!clip) return fresh;
      return clipCommands.editClip(this.fileHash, clip.startS, clip.endS, { post: change(clip.post), postBase: clip.post ?? {} });
    }).then(
      (view) => (view && this.find(target, view.clips) ? view.clips : undefined),
      (failure) => {
        void this.load().catch(() => undefined);
        throw failure;
      },
    );
  }
}

export type ClipsListener = (fileHash: string, view: ClipsView | null) => void;

const KEPT_STORES = 8;

/** The clips store of every video the page has opened lately. */
export class ClipsStores {
  private stores = new Map<string, VideoClips>();
  private listeners = new Set<ClipsListener>();

  /** `refused` says whether a video's clips may not be changed now (its save job runs). */
  constructor(
    private readonly refused: (fileHash: string) => boolean = () => false,
    private readonly lines: Lines<unknown> = new Lines(),
  ) {}

  of(fileHash: string): VideoClips {
    let store = this.stores.get(fileHash);
    if (store) {
      this.stores.delete(fileHash);
    } else {
      store = new VideoClips(fileHash, (s) => this.tell(s), () => this.refused(fileHash), this.lines);
    }
    this.stores.set(fileHash, store);
    for (const [hash, old] of this.stores) {
      if (this.stores.size <= KEPT_STORES) break;
      if (!old.line.pending()) this.stores.delete(hash);
    }
    return store;
  }

  /** A video's clips file as stored once its line has settled, for a screen that reads it without showing it here. */
  read = (fileHash: string): Promise<ClipsView | null> => this.lines.of(clipsKey(fileHash)).after(() => clipCommands.clips(fileHash));

  /**
   * A project deleted: its video's clips as shown, the moves its changes made and their undo
   * go, so the same video added again starts from its clips file as it is then.
   */
  forget(fileHash: string): void {
    const store = this.stores.get(fileHash);
    this.stores.delete(fileHash);
    store?.undo.clear();
    this.lines.forget(clipsKey(fileHash));
  }

  /** A screen opened this video: what could be taken back in the others goes. */
  open(fileHash: string): VideoClips {
    for (const [hash, store] of this.stores) if (hash !== fileHash) store.undo.clear();
    return this.of(fileHash);
  }

  /** Hears every list shown, of any video. */
  listen(listener: ClipsListener): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private tell(store: VideoClips): void {
    for (const listener of Array.from(this.listeners)) listener(store.fileHash, store.get().view);
  }
}
