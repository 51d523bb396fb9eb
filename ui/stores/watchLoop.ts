// Turns each new video in the watched folder into a highlight, one at a time, whenever
// the engine is free for it.
import * as libraryCommands from "../commands/library";
import * as mediaCommands from "../commands/media";
import * as watchCommands from "../commands/watch";
import type { NativeWatchState } from "../commands/watch";
import { errorText, fileName, stem } from "../core/format";
import type { ClipJobStore } from "./clipJobs";
import { startSetUp, type ProjectAnswers, type ProjectAnswersStore } from "./projectAnswers";
import type { RunController } from "./runController";
import type { SettingsView } from "./settings";
import { Line } from "./line";
import { Store } from "./store";
import { fitLength } from "./vocabulary";

export interface WatchState {
  folder: string | null;
  present: boolean;
  /** The folder is not there though its drive is: renamed, moved or deleted. */
  gone: boolean;
  making: string | null;
  waiting: number;
  made: number;
  note: string | null;
}

export const FIRST_LOOK_MS = 4000;
export const LOOK_EVERY_MS = 15000;
export const SHORTEST_VIDEO_S = 30;

/**
 * The watched folder and what the loop is doing with it, for the settings to show. The folder
 * is read and chosen through its line: a reading is taken only when no choice or other reading
 * was asked after it.
 */
export class WatchStore extends Store<WatchState> {
  private line = new Line<NativeWatchState | null>(undefined, "watch");

  constructor() {
    super({ folder: null, present: false, gone: false, making: null, waiting: 0, made: 0, note: null });
  }

  async choose(folder: string | null): Promise<void> {
    const done = this.line.save(() => watchCommands.setWatchFolder(folder));
    const newest = this.line.mark();
    const result = await done;
    if (newest()) this.update({ ...takeNative(result), waiting: 0, note: null });
  }

  /** Reads the folder's state; shown and given only when nothing was asked of it since, else null. */
  async read(): Promise<Pick<WatchState, "folder" | "present" | "gone"> | null> {
    const done = this.line.read(() => watchCommands.watchState());
    const newest = this.line.mark();
    const native = takeNative(await done);
    if (!newest()) return null;
    this.update(native);
    return native;
  }
}

function takeNative(native: NativeWatchState | null): Pick<WatchState, "folder" | "present" | "gone"> {
  return { folder: native?.folder || null, present: native?.present === true, gone: native?.gone === true };
}

export interface WatchLoopDeps {
  run: RunController;
  settings: () => SettingsView | null;
  /** Every project, or null while the list is not yet read whole (a video is judged new only against all of it). */
  library: () => { fileHash?: string; madeCut?: boolean }[] | null;
  onMade: () => void;
  clipJobs: ClipJobStore;
  watch: WatchStore;
  answers: ProjectAnswersStore;
}

interface Probe {
  fileHash: string;
  durationS: number;
  name?: string;
}

const highlightFailed = (name: string) => `${name} couldn't be made into a highlight.`;
const highlightStopped = (name: string) => `Stopped making a highlight from ${name}. Tovu starts it again the next time it opens.`;

export class WatchLoop {
  private looking = false;
  private timers: ReturnType<typeof setTimeout>[] = [];
  /** A video already taken from the folder whose highlight waits for the engine. */
  private deferred: { path: string; probe: Probe } | null = null;
  /**
   * The videos an earlier start took and did not finish with (it closed, or the user stopped
   * the run): asked for once, at the first look, and taken before anything new.
   */
  private unfinished: string[] | null = null;
  private clipJobs: ClipJobStore;
  private watch: WatchStore;

  constructor(private deps: WatchLoopDeps) {
    this.clipJobs = deps.clipJobs;
    this.watch = deps.watch;
  }

  start(): () => void {
    this.watch.read().catch(() => undefined);
    this.timers.push(
      setTimeout(() => {
        void this.look();
        this.timers.push(setInterval(() => void this.look(), LOOK_EVERY_MS));
      }, FIRST_LOOK_MS),
    );
    return () => this.stop();
  }

  stop(): void {
    for (const t of this.timers) {
      clearTimeout(t);
      clearInterval(t);
    }
    this.timers = [];
  }

  /** Whether the user's own work holds the engine. */
  private engineBusy(): boolean {
    return this.deps.run.engineBusy() || this.clipJobs.isRunning();
  }

  async look(): Promise<void> {
    if (this.looking || !this.watch.get().folder || !this.deps.settings() || this.engineBusy()) return;
    // Judged against part of the list, a video already made could be made again: the folder
    // waits, untouched, until every project is read.
    if (!this.deps.library()) return;
    this.looking = true;
    // The video taken from the folder in this look, until the loop is finished with it.
    let taken: string | null = null;
    try {
      if (this.deferred) {
        const { path, probe } = this.deferred;
        this.deferred = null;
        taken = path;
        if (await this.make(path, probe)) await this.finished(path);
        return;
      }
      this.unfinished ??= await watchCommands.watchUnfinished().catch(() => []);
      // A folder chosen or let go while it was read: this look ends.
      const native = await this.watch.read();
      if (!native) return;
      const again = await this.takeAgain(native);
      const found = again ? [] : native.folder && native.present ? await watchCommands.watchScan() : [];
      const paths = again ? [again] : Array.isArray(found) ? found : [];
      this.watch.update({ waiting: Math.max(0, paths.length - 1) + (this.unfinished?.length ?? 0) });
      const path = paths[0];
      if (!path) return;
      // Noted as being made before anything else: a run that Tovu's end or the user's Stop
      // cuts short is taken again at the next start.
      await watchCommands.watchDone(path, true);
      taken = path;
      const probe = await mediaCommands.probeVideo(path);
      const entry = (this.deps.library() ?? []).find((e) => e.fileHash === probe.fileHash);
      // A video taken again was noted (as opened) when first taken: only a highlight made of
      // it since counts.
      const known = again ? entry?.madeCut === true : entry !== undefined;
      if (!known && probe.durationS >= SHORTEST_VIDEO_S && !(await this.make(path, probe))) return;
      await this.finished(path);
    } catch (failure) {
      const name = this.watch.get().making ?? "A video";
      this.watch.update({ note: `${highlightFailed(name)} ${errorText(failure).slice(0, 160)}` });
      // A video that fails on its own is not tried again.
      if (taken) await this.finished(taken);
    } finally {
      this.watch.update({ making: null });
      this.looking = false;
    }
  }

  /**
   * The next video an earlier start left unfinished that is still to make (the native side
   * drops those let go, changed or gone since), or null when none is left.
   */
  private async takeAgain(native: Pick<WatchState, "folder" | "present">): Promise<string | null> {
    if (!this.unfinished?.length || !native.folder || !native.present) return null;
    const still = await watchCommands.watchUnfinished();
    this.unfinished = this.unfinished.filter((path) => still.includes(path));
    return this.unfinished.shift() ?? null;
  }

  private async finished(path: string): Promise<void> {
    await watchCommands.watchFinished(path).catch(() => undefined);
  }

  /**
   * Makes the video's highlight: true when the loop is finished with it (made, or failed on its
   * own), false when it waits for the engine or its run was stopped.
   */
  private async make(path: string, probe: Probe): Promise<boolean> {
    const name = fileName(path);
    this.watch.update({ making: name, note: null });
    libraryCommands.noteOpened(probe.fileHash, path, probe.durationS).catch(() => undefined);
    const kind = await this.deps.answers.guessKind(probe.fileHash, [path]).catch(() => null);
    const settings = this.deps.settings();
    const fresh = this.deps.answers.fresh(settings);
    const answers: ProjectAnswers = {
      ...fresh,
      ...(kind ? { kind } : {}),
      make: "cut",
      madeChosen: true,
      focus: "",
      describe: "",
      name: "",
      extraCuts: [],
      cutLength: fitLength(fresh.cutLength, probe.durationS),
    };
    // The user may have started something while the video was read: wait for the engine
    // instead of having the run refused and the video lost.
    if (this.engineBusy()) {
      this.deferred = { path, probe };
      return false;
    }
    const ok = await startSetUp(probe.fileHash, [path], answers, false, { run: this.deps.run, clipJobs: this.clipJobs, answers: this.deps.answers }, stem(name));
    if (!ok) {
      // Refused because another job took the engine in between: the video waits for it.
      if (this.engineBusy()) {
        this.deferred = { path, probe };
        return false;
      }
      // A run that was stopped (or gave way) ends without an error of its own: it was not
      // the video's fault, so the next start takes it again.
      if (this.deps.run.get().error === null) {
        this.watch.update({ note: highlightStopped(name) });
        return false;
      }
      this.watch.update({ note: highlightFailed(name) });
      return true;
    }
    this.watch.update({ made: this.watch.get().made + 1 });
    this.deps.onMade();
    return true;
  }
}
