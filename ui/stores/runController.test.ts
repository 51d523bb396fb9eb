import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PROGRESS_EVENT } from "../core/events";
import type { EngineOutcome } from "../commands/run";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { RunController, runName } from "./runController";
import { runStart } from "../test/views";
import { clipsKey } from "../commands/stored";

let fake: FakeBridge;
let clock = 0;
let controller: RunController;
let finishRun: ((outcome: EngineOutcome) => void)[];

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installFake();
  clock = 1_000_000;
  finishRun = [];
  fake.answer("run_pipeline", () => new Promise<EngineOutcome>((resolve) => finishRun.push(resolve)));
  controller = new RunController(() => clock);
  await vi.advanceTimersByTimeAsync(0);
});
afterEach(() => {
  controller.dispose();
  vi.useRealTimers();
});

const args = (fileHash = "h1", paths = ["/v/a.mp4"]) => runStart(fileHash, paths);
const emit = (event: Record<string, unknown>) => fake.emit(PROGRESS_EVENT, event);

describe("RunController", () => {
  it("follows a run from start to a finished entry", async () => {
    const done = controller.start(args());
    expect(controller.get()).toMatchObject({ running: true, job: { id: 1, fileHash: "h1", sourcePath: "/v/a.mp4" } });
    expect(fake.calls[0].args).toEqual({ fileHash: "h1", paths: ["/v/a.mp4"], duration: "auto", preset: "balanced", stills: 0, useApi: false, fast: false, kit: null });
    emit({ stage: "probe", fraction: 0.5 });
    emit({ stage: "log", message: "probe: 20.0 s" });
    clock += 2000;
    emit({ stage: "candidates", maybe: [{ start_s: 1, end_s: 4 }], cost_usd: 0.02 });
    emit({ stage: "draft", path: "/o/draft.mp4" });
    emit({ stage: "done", cut_path: "/o/cut.mp4", stills_dir: 7 });
    finishRun[0]({ ok: true, code: 0, detail: null });
    expect(await done).toBe(true);
    const s = controller.get();
    expect(s).toMatchObject({
      running: false, result: "a highlight", cost: 0.02, draft: "/o/draft.mp4", log: ["probe: 20.0 s"],
      outputs: { cut: "/o/cut.mp4" }, maybe: [{ title: null, startS: 1, endS: 4 }], firstStep: 0,
    });
    expect(s.finished).toEqual([{ id: 1, fileHash: "h1", sourcePath: "/v/a.mp4", name: "a.mp4", summary: "a highlight", seen: false }]);
  });

  it("a second start while a run is live leaves that run alone", async () => {
    const first = controller.start(args("h1"));
    emit({ stage: "analyse", fraction: 0.4 });
    expect(await controller.start(args("h2"))).toBe(false);
    expect(fake.commands()).toEqual(["run_pipeline"]);
    expect(controller.get()).toMatchObject({ running: true, job: { fileHash: "h1" }, progress: { stage: "analyse" } });
    finishRun[0]({ ok: true, code: 0, detail: null });
    expect(await first).toBe(true);
    expect(controller.get().finished.map((f) => f.fileHash)).toEqual(["h1"]);
  });

  it("the outcome of a cancelled run does not end the run started after it", async () => {
    fake.answer("cancel_run", null);
    const first = controller.start(args("h1"));
    await controller.cancel();
    expect(controller.get()).toMatchObject({ running: false, progress: null });
    const second = controller.start(args("h2"));
    finishRun[0]({ ok: false, code: null, detail: "cancelled" });
    await first;
    expect(controller.get()).toMatchObject({ running: true, error: null, job: { fileHash: "h2" } });
    finishRun[1]({ ok: false, code: 1, detail: null });
    expect(await second).toBe(false);
    expect(controller.get()).toMatchObject({ running: false, error: "Tovu stopped partway (code 1)." });
  });

  it.each([
    [{ ok: false, code: 1, detail: "No sound in this video." }, "No sound in this video."],
    [{ ok: false, code: null, detail: "cancelled" }, null],
    [{ ok: false, code: null, detail: "yielded" }, null],
  ])("an outcome %o shows %s", async (outcome, error) => {
    const run = controller.start(args());
    finishRun[0](outcome);
    await run;
    expect(controller.get().error).toBe(error);
    expect(controller.get().finished).toEqual([]);
  });

  it("never sends a run cancelled while it waits for its video's clips line, and renders with that video's kit", async () => {
    fake.answer("cancel_run", null);
    const kits: Record<string, string> = { h1: "k1" };
    controller.dispose();
    controller = new RunController(() => clock, (fileHash) => kits[fileHash] ?? null);
    // A trimmed clip's change on its way: the run waits for it.
    let written = () => undefined as void;
    const change = controller.lines.of(clipsKey("h1")).save(() => new Promise((resolve) => (written = () => resolve(null))));
    const cancelled = controller.start(args("h1"));
    await vi.advanceTimersByTimeAsync(0);
    await controller.cancel();
    written();
    await change;
    expect(await cancelled).toBe(false);
    expect(fake.calls.map((c) => c.command)).toEqual(["cancel_run"]);
    expect(controller.get()).toMatchObject({ running: false, error: null });

    // Started for h1 and h2 whatever is open: each goes with its own video's kit.
    const first = controller.start(args("h1"));
    await vi.advanceTimersByTimeAsync(0);
    finishRun[0]({ ok: true, code: 0, detail: null });
    await first;
    const second = controller.start(args("h2"));
    await vi.advanceTimersByTimeAsync(0);
    finishRun[1]({ ok: true, code: 0, detail: null });
    await second;
    expect(fake.calls.filter((c) => c.command === "run_pipeline").map((c) => [c.args.fileHash, c.args.kit])).toEqual([["h1", "k1"], ["h2", null]]);
  });

  it("a failed call and an error event become texts", async () => {
    fake.fail("run_pipeline", "Error: Tovu is already working on something.");
    expect(await controller.start(args())).toBe(false);
    expect(controller.get().error).toBe("Tovu is already working on something.");
    fake.answer("run_pipeline", () => new Promise<EngineOutcome>((resolve) => finishRun.push(resolve)));
    controller.start(args());
    emit({ stage: "error" });
    expect(controller.get().error).toBe("That didn't work.");
  });

  it("a failed cancel keeps the run running and says why", async () => {
    fake.fail("cancel_run", "Error: Something went wrong inside Tovu. Restart the app and try again.");
    controller.start(args());
    await controller.cancel();
    expect(controller.get()).toMatchObject({
      running: true,
      error: "Tovu couldn't stop that run. Something went wrong inside Tovu. Restart the app and try again.",
    });
    expect(controller.active).toBe(true);
  });

  it("ignores detect before the run began, and events when no run is active", async () => {
    emit({ stage: "analyse" });
    expect(controller.get().progress).toBeNull();
    controller.start(args());
    emit({ stage: "detect", fraction: 0.5 });
    emit({ stage: "strip" });
    expect(controller.get().progress).toBeNull();
    emit({ stage: "probe" });
    emit({ stage: "detect", fraction: 0.5 });
    expect(controller.get().progress?.stage).toBe("detect");
  });

  it("firstStep follows the stages for 1.5 s, then stays", async () => {
    controller.start(args());
    emit({ stage: "candidates" });
    expect(controller.get().firstStep).toBe(1);
    emit({ stage: "probe" });
    expect(controller.get().firstStep).toBe(0);
    clock += 1600;
    emit({ stage: "assemble" });
    expect(controller.get().firstStep).toBe(0);
  });

  it("ticks the clocks once a second while running", async () => {
    controller.start(args());
    clock += 3000;
    await vi.advanceTimersByTimeAsync(3000);
    emit({ stage: "probe" });
    clock += 2000;
    await vi.advanceTimersByTimeAsync(2000);
    expect(controller.get()).toMatchObject({ elapsedS: 5, sinceProgressS: 2 });
  });

  it("keeps one finished entry per video, newest first, and marks them seen", async () => {
    for (const hash of ["h1", "h2", "h1"]) {
      const run = controller.start(args(hash));
      finishRun[finishRun.length - 1]({ ok: true, code: 0, detail: null });
      await run;
    }
    expect(controller.get().finished.map((f) => [f.id, f.fileHash])).toEqual([[3, "h1"], [2, "h2"]]);
    controller.markSeen("h2");
    controller.dismissSession();
    expect(controller.get().finished.map((f) => f.seen)).toEqual([false, true]);
    expect(controller.get().dismissedThrough).toBe(3);
  });

  it("a page loaded while a job runs reads it, and a change told before the answer comes stands", async () => {
    controller.dispose();
    let answer: (state: unknown) => void = () => undefined;
    fake.answer("engine_job", () => new Promise((resolve) => (answer = resolve)));
    controller = new RunController(() => clock);
    answer({ running: true, yieldable: false, background: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.engineBusy()).toBe(true);

    controller.dispose();
    controller = new RunController(() => clock);
    fake.emit("tovu://engine", { running: true, yieldable: false, background: false });
    answer({ running: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.engineBusy()).toBe(true);
  });

  it("follows a preparation and its stages", async () => {
    let finish!: (o: EngineOutcome) => void;
    fake.answer("prepare_media", () => new Promise<EngineOutcome>((resolve) => (finish = resolve)));
    const outcome = controller.prepare(["/v/a.mp4"], "h1");
    expect(controller.get().preparing).toEqual({ fileHash: "h1", sourcePath: "/v/a.mp4" });
    emit({ stage: "proxy", fraction: 0.3 });
    expect(controller.get().prepareProgress).toEqual({ stage: "proxy", fraction: 0.3 });
    expect(controller.get().progress).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    finish({ ok: false, code: null, detail: "yielded" });
    expect(await outcome).toEqual({ ok: false, code: null, detail: "yielded" });
    expect(controller.get().preparing).toBeNull();
  });
});

it.each([
  [["/v/a.mp4"], "a.mp4"],
  [["/v/a.mp4", "/v/b.mp4", "/v/c.mp4"], "a +2"],
])("runName(%o) is %s", (paths, expected) => expect(runName(paths)).toBe(expected));
