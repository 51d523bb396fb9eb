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
    super({ folder: null, present: false, making: null, waiting: 0, made: 0, note: null });
  }

  async choose(folder: string | null): Promise<void> {
    const done = this.line.save(() => watchCommands.setWatchFolder(folder));
    const newest = this.line.mark();
    const result = await done;
    if (newest()) this.update({ ...takeNative(result), waiting: 0, note: null });
  }

  /** Reads the folder's state; shown and given only when nothing was asked of it since, else null. */
  async read(): Promise<Pick<WatchState, "folder" | "present"> | null> {
    const done = this.line.read(() => watchCommands.watchState());
    const newest = this.line.mark();
    const native = takeNative(await done);
    if (!newest()) return null;
    this.update(native);
    return native;
  }
}

function takeNative(native: NativeWatchState | null): Pick<WatchState, "folder" | "present"> {
  return { folder: native?.folder || null, present: native?.present === true };
}

export interface WatchLoopDeps {
  run: RunController;
  settings: () => SettingsView | null;
  /** Every project, or null while the list is not yet read whole (a video is judged new only against all of it). */
  library: () => { fileHash?: string }[] | null;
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

export class WatchLoop {
  private looking = false;
  private timers: ReturnType<typeof setTimeout>[] = [];
  /** A video already taken from the folder whose highlight waits for the engine. */
  private deferred: { path: string; probe: Probe } | null = null;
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
    try {
      if (this.deferred) {
        const { path, probe } = this.deferred;
        this.deferred = null;
        await this.make(path, probe);
        return;
      }
      // A folder chosen or let go while it was read: this look ends.
      const native = await this.watch.read();
      if (!native) return;
      const found = native.folder && native.present ? await watchCommands.watchScan() : [];
      const paths = Array.isArray(found) ? found : [];
      this.watch.update({ waiting: Math.max(0, paths.length - 1) });
      const path = paths[0];
      if (!path) return;
      await watchCommands.watchDone(path);
      const probe = await mediaCommands.probeVideo(path);
      const known = (this.deps.library() ?? []).some((entry) => entry.fileHash === probe.fileHash);
      if (known || !(probe.durationS >= SHORTEST_VIDEO_S)) return;
      await this.make(path, probe);
    } catch (failure) {
      const name = this.watch.get().making ?? "A video";
      this.watch.update({ note: `${highlightFailed(name)} ${errorText(failure).slice(0, 160)}` });
    } finally {
      this.watch.update({ making: null });
      this.looking = false;
    }
  }

  private async make(path: string, probe: Probe): Promise<void> {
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
      return;
    }
    const ok = await startSetUp(probe.fileHash, [path], answers, false, { run: this.deps.run, clipJobs: this.clipJobs, answers: this.deps.answers }, stem(name));
    if (!ok) {
      // Refused because another job took the engine in between: the video waits for it.
      if (this.engineBusy()) this.deferred = { path, probe };
      else this.watch.update({ note: highlightFailed(name) });
      return;
    }
    this.watch.update({ made: this.watch.get().made + 1 });
    this.deps.onMade();
  }
}
