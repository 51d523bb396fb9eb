// Starts, follows and cancels highlight runs and preview preparations. One instance,
// created by the application root and shared by every screen.
import { failureKind, type FailureKind } from "../commands/call";
import * as runCommands from "../commands/run";
import type { EngineOutcome, PipelineArgs } from "../commands/run";
import { ENGINE_IDLE, listenEngine, listenProgress, readEngineJob, readMoments, type EngineJobState, type Moment, type ProgressEvent } from "../core/events";
import { errorText, fileName, stem } from "../core/format";
import type { Unlisten } from "../core/bridge";
import { PREPARATION_STAGES, stepIndex } from "./progressModel";
import { clipsKey, peopleKey } from "../commands/stored";
import { Lines } from "./line";
import { Store } from "./store";

export interface RunJob {
  id: number;
  fileHash: string;
  sourcePath: string;
  summary: string;
}

export interface FinishedRun {
  id: number;
  fileHash: string;
  sourcePath: string;
  name: string;
  summary: string;
  seen: boolean;
}

export interface RunOutputs {
  cut?: string;
  stills?: string;
}

export interface RunControllerState {
  job: RunJob | null;
  running: boolean;
  progress: ProgressEvent | null;
  maybe: Moment[] | null;
  firstStep: number | null;
  elapsedS: number;
  sinceProgressS: number;
  error: string | null;
  log: string[];
  result: string | null;
  outputs: RunOutputs | null;
  draft: string | null;
  draftAt: number | null;
  cost: number | null;
  finished: FinishedRun[];
  dismissedThrough: number;
  busyJob: string | null;
  /** The video the job holding the engine here works for, when it said (a remake of its highlight). */
  busyFor: string | null;
  preparing: { fileHash: string; sourcePath: string } | null;
  prepareProgress: ProgressEvent | null;
  prepareElapsedS: number;
  /** The job the engine runs now, whoever started it, as the native side last said. */
  engine: EngineJobState;
}

/** The `run_pipeline` arguments plus what the controller keeps for itself. */
/** How a preparation ended: the engine's outcome, or the call's failure with its kind. */
export type PrepareOutcome = EngineOutcome & { refused?: FailureKind };

/** A run to start: the `run_pipeline` arguments for one video, and the summary the bar shows. */
export type RunStartArgs = PipelineArgs & {
  summary: string;
  fileHash: string;
};

const LOG_LINES = 60;
const FIRST_STEP_WINDOW_MS = 1500;
const IGNORED_STAGES = new Set(["proxy", "strip", "peaks", "match"]);

export const initialRunState = (): RunControllerState => ({
  job: null,
  running: false,
  progress: null,
  maybe: null,
  firstStep: null,
  elapsedS: 0,
  sinceProgressS: 0,
  error: null,
  log: [],
  result: null,
  outputs: null,
  draft: null,
  draftAt: null,
  cost: null,
  finished: [],
  dismissedThrough: 0,
  busyJob: null,
  busyFor: null,
  preparing: null,
  prepareProgress: null,
  prepareElapsedS: 0,
  engine: ENGINE_IDLE,
});

/**
 * Whether the engine runs a job that a new job may not pre-empt: a look for a person, a
 * download, a swap of a still, a run or a save, whoever started it. A preparation or a job
 * made ahead gives way to the new job instead.
 */
export function engineHolds(engine: EngineJobState): boolean {
  return engine.running && !engine.yieldable && !engine.background;
}

/**
 * Whether the engine would refuse a job that gives way itself (a preparation of previews, a
 * clip's previews): it runs any job but one made ahead, which gives way to it.
 */
export function engineRefusesYielding(engine: EngineJobState): boolean {
  return engine.running && !engine.background;
}

/** The name a finished run is listed under. */
export function runName(paths: string[]): string {
  const first = fileName(paths[0] ?? "");
  return paths.length > 1 ? `${stem(first)} +${paths.length - 1}` : first;
}

/** What a job cancelled before it went out ends with. */
export const CANCELLED: EngineOutcome = { ok: false, code: null, detail: "cancelled" };

/** What a run's outcome shows as its error: nothing when it ended well, was cancelled or gave way. */
export function outcomeError(outcome: EngineOutcome): string | null {
  if (outcome.ok || outcome.detail === "cancelled" || outcome.detail === "yielded") return null;
  return outcome.detail || `Tovu stopped partway (code ${outcome.code}).`;
}

export class RunController extends Store<RunControllerState> {
  private lastId = 0;
  private lastOkId = 0;
  /** The id of the run whose events and outcome are followed, or 0 when none is active. */
  private activeId = 0;
  private begun = false;
  private startedAt = 0;
  private lastProgressAt = 0;
  private prepareStartedAt = 0;
  private runTicker: ReturnType<typeof setInterval> | null = null;
  private prepareTicker: ReturnType<typeof setInterval> | null = null;
  private stopListening: Unlisten;
  private stopHearingEngine: Unlisten;

  /** The page's lines (the app stores hand theirs over). */
  lines: Lines<unknown> = new Lines();

  /**
   * `kitOf` gives the brand kit a run renders with (null for the main kit): the kit of the
   * video it was asked for, whatever project is open when it goes out.
   */
  constructor(
    private now: () => number = Date.now,
    private kitOf: (fileHash: string) => string | null = () => null,
  ) {
    super(initialRunState());
    this.stopListening = listenProgress((event) => this.onProgress(event));
    let heard = false;
    this.stopHearingEngine = listenEngine((engine) => {
      heard = true;
      this.update({ engine });
    });
    // The event tells changes only: a page loaded while a job runs (a reload) asks what runs
    // now. An event heard meanwhile is as new as the answer, or newer.
    runCommands.engineJob().then(
      (answer) => {
        const engine = readEngineJob(answer);
        if (engine && !heard) this.update({ engine });
      },
      () => {},
    );
  }

  dispose(): void {
    this.stopListening();
    this.stopHearingEngine();
    this.stopRunTicker();
    this.stopPrepareTicker();
  }

  /** Whether a run is live, started here and not yet ended or cancelled. */
  get active(): boolean {
    return this.activeId !== 0;
  }

  async start(args: RunStartArgs): Promise<boolean> {
    // A second start while a run is live would wipe that run's progress and, once the
    // engine refuses the second job, show the live run as finished. Refuse it instead.
    if (this.active) return false;
    const id = ++this.lastId;
    this.activeId = id;
    this.begun = false;
    this.startedAt = this.lastProgressAt = this.now();
    const paths = Array.isArray(args.paths) ? args.paths : [];
    this.update({
      job: { id, fileHash: args.fileHash, sourcePath: paths[0] ?? "", summary: args.summary },
      running: true,
      elapsedS: 0,
      sinceProgressS: 0,
      error: null,
      result: null,
      log: [],
      outputs: null,
      draft: null,
      draftAt: null,
      cost: null,
      progress: null,
      maybe: null,
      firstStep: null,
    });
    this.startRunTicker();

    const { summary, ...pipelineArgs } = args;
    let ok = false;
    try {
      // The run reads the video's people and clips: it goes out once their lines have settled.
      const reads = pipelineArgs.fileHash ? [peopleKey(pipelineArgs.fileHash), clipsKey(pipelineArgs.fileHash)] : [];
      // A run cancelled while it waits for them never goes out.
      const outcome = await this.lines.after(reads, () =>
        this.activeId === id ? runCommands.runPipeline(pipelineArgs, this.kitOf(args.fileHash)) : Promise.resolve(CANCELLED),
      );
      ok = outcome.ok;
      // The outcome of a run that a newer one replaced (after a cancel) changes nothing.
      if (id !== this.lastId) return ok;
      if (outcome.ok) {
        this.lastOkId = id;
        const entry: FinishedRun = {
          id,
          fileHash: args.fileHash,
          sourcePath: paths[0] ?? "",
          name: runName(paths),
          summary,
          seen: false,
        };
        this.update({
          result: summary,
          finished: [entry, ...this.get().finished.filter((f) => f.fileHash !== args.fileHash)],
        });
      } else {
        const error = outcomeError(outcome);
        if (error !== null) this.update({ error });
      }
    } catch (failure) {
      if (id === this.lastId) this.update({ error: errorText(failure) });
    } finally {
      // Only this run's own ending may end what the bar shows.
      if (this.activeId === id) this.activeId = 0;
      if (id === this.lastId && !this.active) {
        this.stopRunTicker();
        this.update({ running: false });
      }
    }
    return ok;
  }

  async cancel(): Promise<void> {
    const id = this.activeId;
    this.activeId = 0;
    try {
      await runCommands.cancelRun();
      this.stopRunTicker();
      this.update({ running: false, progress: null });
    } catch (failure) {
      if (id === this.lastId) this.activeId = id;
      this.update({ error: "Tovu couldn't stop that run. " + errorText(failure) });
    }
  }

  reset(): void {
    this.update({ job: null, progress: null, maybe: null, firstStep: null, error: null, result: null, outputs: null, draft: null, draftAt: null, cost: null });
  }

  async prepare(paths: string[], fileHash: string, force = false): Promise<PrepareOutcome> {
    const call = async (): Promise<PrepareOutcome> => {
      try {
        return await runCommands.prepareMedia(paths, force);
      } catch (failure) {
        return { ok: false, code: null, detail: errorText(failure), refused: failureKind(failure) };
      }
    };
    if (this.get().preparing) return call();
    this.prepareStartedAt = this.now();
    this.update({ preparing: { fileHash, sourcePath: paths[0] ?? "" }, prepareElapsedS: 0, prepareProgress: null });
    this.prepareTicker = setInterval(() => {
      this.update({ prepareElapsedS: Math.floor((this.now() - this.prepareStartedAt) / 1000) });
    }, 1000);
    try {
      return await call();
    } finally {
      this.stopPrepareTicker();
      this.update({ preparing: null });
    }
  }

  /** A video's project was deleted: its finished runs are no longer listed. */
  forget(fileHash: string): void {
    const { finished } = this.get();
    if (finished.some((f) => f.fileHash === fileHash)) this.update({ finished: finished.filter((f) => f.fileHash !== fileHash) });
  }

  markSeen(fileHash: string): void {
    const { finished } = this.get();
    if (!finished.some((f) => f.fileHash === fileHash && !f.seen)) return;
    this.update({ finished: finished.map((f) => (f.fileHash === fileHash ? { ...f, seen: true } : f)) });
  }

  dismissSession(): void {
    this.update({ dismissedThrough: this.lastOkId });
  }

  /** Marks the engine held by a job of the page's own, and the video it works for when it has one. */
  setBusyJob(label: string | null, fileHash: string | null = null): void {
    this.update({ busyJob: label, busyFor: label === null ? null : fileHash });
  }

  /**
   * Whether the engine works for this video beside its run: the job holding it here said so (a
   * remake of its highlight), or the native side says the job it runs is for this video (a
   * remake, a swap of one of its stills, its clips), whoever started it.
   */
  worksFor(fileHash: string): boolean {
    const { busyFor, engine } = this.get();
    return busyFor === fileHash || (engineHolds(engine) && engine.fileHash === fileHash);
  }

  /** Whether the engine is held: by the interface's own work, or by a job that may not be pre-empted. */
  engineBusy(): boolean {
    const s = this.get();
    return this.active || s.running || s.preparing !== null || s.busyJob !== null || engineHolds(s.engine);
  }

  /**
   * Whether a job of this video must wait: a run or a clip job is live, another video's
   * previews are being prepared, or the engine runs a job that may not be pre-empted (the
   * native side says which). A preparation of the video's own previews, or a job made
   * ahead, is not such work: the new job pre-empts it, and the preparation picks up again
   * after.
   */
  busyBesides(fileHash: string): boolean {
    const { preparing } = this.get();
    return this.holdsStarts() || (preparing !== null && preparing.fileHash !== fileHash);
  }

  /**
   * Whether a start that the engine would take in place of what it runs must wait: a run is
   * live, a job started here holds the engine (a clip job, a remake of a highlight), or the
   * engine runs a job that may not be pre-empted. Previews being prepared, of whichever
   * video, and jobs made ahead give way to it.
   */
  holdsStarts(): boolean {
    const s = this.get();
    return this.active || s.running || s.busyJob !== null || engineHolds(s.engine);
  }

  private onProgress(event: ProgressEvent): void {
    if (this.get().preparing && PREPARATION_STAGES.includes(event.stage)) this.update({ prepareProgress: event });
    if (!this.active) return;
    this.lastProgressAt = this.now();
    this.update({ sinceProgressS: 0 });

    const { stage } = event;
    if (stage === "error") {
      this.update({ error: typeof event.message === "string" && event.message ? event.message : "That didn't work." });
      return;
    }
    if (stage === "log") {
      if (typeof event.message === "string") this.update({ log: [...this.get().log, event.message].slice(-LOG_LINES) });
      return;
    }
    if (IGNORED_STAGES.has(stage)) return;
    if (stage === "detect" && !this.begun) return;
    this.begun = true;
    if (stage === "draft") {
      if (typeof event.path === "string") this.update({ draft: event.path, draftAt: this.now() });
      return;
    }
    const patch: Partial<RunControllerState> = { progress: event };
    if (typeof event.cost_usd === "number") patch.cost = event.cost_usd;
    if (stage === "done") {
      const outputs: RunOutputs = {};
      if (typeof event.cut_path === "string") outputs.cut = event.cut_path;
      if (typeof event.stills_dir === "string") outputs.stills = event.stills_dir;
      patch.outputs = outputs;
    }
    if ("maybe" in event) {
      const maybe = readMoments(event.maybe);
      if (maybe) patch.maybe = maybe;
    }
    const step = stepIndex(stage);
    const { firstStep } = this.get();
    if (step !== null && (firstStep === null || this.now() - this.startedAt < FIRST_STEP_WINDOW_MS)) patch.firstStep = step;
    this.update(patch);
  }

  private startRunTicker(): void {
    this.stopRunTicker();
    this.runTicker = setInterval(() => {
      const now = this.now();
      this.update({
        elapsedS: Math.floor((now - this.startedAt) / 1000),
        sinceProgressS: Math.floor((now - this.lastProgressAt) / 1000),
      });
    }, 1000);
  }

  private stopRunTicker(): void {
    if (this.runTicker) clearInterval(this.runTicker);
    this.runTicker = null;
  }

  private stopPrepareTicker(): void {
    if (this.prepareTicker) clearInterval(this.prepareTicker);
    this.prepareTicker = null;
  }
}
