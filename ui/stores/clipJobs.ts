// The single clip-finding or clip-saving job, observable by every screen.
import * as clipCommands from "../commands/clips";
import * as runCommands from "../commands/run";
import type { EngineOutcome } from "../commands/run";
import { CANCELLED } from "./runController";
import type { ClipAsk, RenderOptions } from "../commands/clips";
import { listenProgress, readMoments, type Moment, type ProgressEvent } from "../core/events";
import { errorText } from "../core/format";
import { clipsKey, peopleKey } from "../commands/stored";
import { Lines } from "./line";
import { Store } from "./store";

export type ClipJobKind = "find" | "save";

export interface ClipJob {
  kind: ClipJobKind;
  fileHash: string;
  stage: string | null;
  fraction: number | null;
  ranks: number[];
  savingStartS: number | null;
  savedStartS: number[];
  message: string | null;
  found: Moment[] | null;
  maybe: Moment[] | null;
  startedAt: number;
  running: boolean;
  error: string | null;
  finishedAt: number | null;
  ok: boolean | null;
  added: number | null;
  withoutPeople: boolean;
  cancelled: boolean;
}

export type SetBusyJob = (label: string | null) => void;

const KIND_STAGES: Record<ClipJobKind, string[]> = {
  save: ["save"],
  find: ["probe", "analyse", "listen", "pick"],
};

export type SaveOptions = RenderOptions;

export class ClipJobStore extends Store<ClipJob | null> {
  private cancelMark = false;

  /**
   * `kitOf` gives the brand kit a save renders with (null for the main kit): the kit of the
   * video it was asked for, whatever project is open when it goes out;
   * `lines` are the page's lines: a job goes out once the lines of what it reads have settled
   * (a video's clip changes begun or on their way, its people).
   */
  constructor(
    private now: () => number = Date.now,
    private kitOf: (fileHash: string) => string | null = () => null,
    private lines: Lines<unknown> = new Lines(),
  ) {
    super(null);
  }

  currentJob = (): ClipJob | null => this.get();

  isRunning(): boolean {
    return this.get()?.running === true;
  }

  startFind(paths: string[], fileHash: string, setBusyJob: SetBusyJob, ask?: ClipAsk | null): Promise<void> {
    return this.run("find", fileHash, [], setBusyJob, "Tovu is finding clips",
      "Tovu couldn't find clips in this video. Try again in a moment.",
      () => this.lines.after([peopleKey(fileHash)], () => this.unlessCancelled(() => clipCommands.findClips(paths, ask))));
  }

  /** Saves clips once every change of the video's clips begun or on its way is written, so they are made with them. */
  async startSave(paths: string[], fileHash: string, ranks: number[], setBusyJob: SetBusyJob, options?: SaveOptions | null): Promise<void> {
    // Settled before the job shows as running, so the changes asked before it are not refused.
    const line = this.lines.of(clipsKey(fileHash));
    if (!this.isRunning() && line.pending()) await line.settled();
    const fallback = ranks.length === 1
      ? "Tovu couldn't save that clip. Try again in a moment."
      : "Tovu couldn't save those clips. Try again in a moment.";
    return this.run("save", fileHash, ranks, setBusyJob, "Tovu is saving clips", fallback,
      () => this.lines.after([clipsKey(fileHash)], () => this.unlessCancelled(() => clipCommands.saveClips(paths, ranks, options, fileHash, this.kitOf(fileHash)))));
  }

  /** A job stopped while it waited for its lines never goes out. */
  private unlessCancelled(work: () => Promise<EngineOutcome>): Promise<EngineOutcome> {
    return this.cancelMark ? Promise.resolve(CANCELLED) : work();
  }

  async cancelClipJob(): Promise<void> {
    if (!this.isRunning()) return;
    this.cancelMark = true;
    try {
      await runCommands.cancelRun();
    } catch {
      this.cancelMark = false;
    }
  }

  clearError(): void {
    const job = this.get();
    if (job && !job.running && job.error !== null) this.set({ ...job, error: null });
  }

  clearAdded(): void {
    const job = this.get();
    if (job && !job.running && job.added !== null) this.set({ ...job, added: null });
  }

  dropJobFor(fileHash: string): void {
    const job = this.get();
    if (job && !job.running && job.fileHash === fileHash) this.set(null);
  }

  private patch(patch: Partial<ClipJob>): void {
    const job = this.get();
    if (job) this.set({ ...job, ...patch });
  }

  private async run(
    kind: ClipJobKind,
    fileHash: string,
    ranks: number[],
    setBusyJob: SetBusyJob,
    label: string,
    fallback: string,
    call: () => Promise<EngineOutcome>,
  ): Promise<void> {
    if (this.isRunning()) return;
    this.cancelMark = false;
    this.set({
      kind, fileHash, stage: null, fraction: null, ranks, savingStartS: null, savedStartS: [], message: null,
      found: null, maybe: null, startedAt: this.now(), running: true, error: null, finishedAt: null, ok: null,
      added: null, withoutPeople: false, cancelled: false,
    });
    setBusyJob(label);
    const stop = listenProgress((event) => this.onProgress(kind, event));
    let outcome: EngineOutcome | null = null;
    let failure: unknown = undefined;
    let failed = false;
    try {
      outcome = await call();
    } catch (caught) {
      failed = true;
      failure = caught;
    }
    stop();
    setBusyJob(null);

    const cancelled = this.cancelMark;
    const job = this.get();
    let error: string | null = null;
    if (!cancelled) {
      if (failed) error = errorText(failure);
      else if (outcome && !outcome.ok) error = job?.error || fallback;
    }
    this.patch({
      running: false,
      savingStartS: null,
      finishedAt: this.now(),
      ok: !failed && outcome !== null && outcome.ok && !cancelled,
      cancelled,
      error,
    });
  }

  private onProgress(kind: ClipJobKind, event: ProgressEvent): void {
    const job = this.get();
    if (!job || !job.running) return;
    if (event.stage === "error") {
      this.patch({ error: typeof event.message === "string" ? event.message : job.error });
      return;
    }
    if (event.stage === "done") {
      if (kind === "find") {
        this.patch({
          added: typeof event.added === "number" ? event.added : job.added,
          withoutPeople: event.without_people === true,
        });
      }
      return;
    }
    if (!KIND_STAGES[kind].includes(event.stage)) return;
    const patch: Partial<ClipJob> = {
      stage: event.stage,
      fraction: typeof event.fraction === "number" ? event.fraction : event.stage === job.stage ? job.fraction : null,
    };
    if (typeof event.message === "string") patch.message = event.message;
    if ("found" in event) patch.found = readMoments(event.found);
    if ("maybe" in event) patch.maybe = readMoments(event.maybe);
    if (typeof event.clip_start_s === "number") patch.savingStartS = event.clip_start_s;
    if (typeof event.saved_start_s === "number") patch.savedStartS = [...job.savedStartS, event.saved_start_s];
    this.patch(patch);
  }
}
