import { beforeEach, describe, expect, it } from "vitest";
import { PROGRESS_EVENT } from "../core/events";
import type { EngineOutcome } from "../commands/run";
import { flush, installFake, type FakeBridge } from "../test/fakeBridge";
import { ClipJobStore } from "./clipJobs";
import { Lines } from "./line";
import { peopleKey } from "../commands/stored";
import { RunController } from "./runController";
import { runStart } from "../test/views";

let fake: FakeBridge;
let store: ClipJobStore;
let finish: (o: EngineOutcome) => void;
let busy: (string | null)[];
const setBusy = (label: string | null) => busy.push(label);

beforeEach(() => {
  fake = installFake();
  store = new ClipJobStore(() => 42);
  busy = [];
  for (const command of ["find_clips", "save_clips"])
    fake.answer(command, () => new Promise<EngineOutcome>((resolve) => (finish = resolve)));
});
const emit = (event: Record<string, unknown>) => fake.emit(PROGRESS_EVENT, event);

describe("ClipJobStore", () => {
  it("follows a find job through its stages to the clips it added", async () => {
    const job = store.startFind(["/v/a.mp4"], "h1", setBusy, { kind: "vlog", more: true });
    await flush();
    expect(fake.calls[0]).toEqual({ command: "find_clips", args: { paths: ["/v/a.mp4"], ask: { kind: "vlog", more: true } } });
    emit({ stage: "analyse", fraction: 0.5, message: "listening" });
    emit({ stage: "analyse" });
    emit({ stage: "save", fraction: 0.9 });
    emit({ stage: "pick", found: [{ title: "Goal", start_s: 1, end_s: 9 }] });
    expect(store.currentJob()).toMatchObject({ stage: "pick", fraction: null, message: "listening", found: [{ title: "Goal", startS: 1, endS: 9 }] });
    emit({ stage: "listen" });
    emit({ stage: "listen", fraction: 0.2 });
    emit({ stage: "listen" });
    expect(store.currentJob()?.fraction).toBe(0.2);
    emit({ stage: "done", added: 3, without_people: true });
    finish({ ok: true, code: 0, detail: null });
    await job;
    expect(store.currentJob()).toMatchObject({ running: false, ok: true, added: 3, withoutPeople: true, error: null, finishedAt: 42 });
    expect(busy).toEqual(["Tovu is finding clips", null]);
    emit({ stage: "pick", found: [] });
    expect(store.currentJob()?.found).toHaveLength(1);
  });

  it("a second start while a find runs changes nothing", async () => {
    store.startFind(["/v/a.mp4"], "h1", setBusy);
    const before = store.currentJob();
    await store.startFind(["/v/b.mp4"], "h2", setBusy);
    await store.startSave(["/v/b.mp4"], "h2", [1], setBusy);
    expect(store.currentJob()).toBe(before);
    expect(fake.commands()).toEqual(["find_clips"]);
  });

  it("tracks the clip being saved and the ones saved", async () => {
    const job = store.startSave(["/v/a.mp4"], "h1", [2, 4], setBusy, { format: "9:16", captions: "bold" });
    emit({ stage: "save", message: "clip 1 of 2", clip_start_s: 10 });
    emit({ stage: "save", clip_start_s: 30, saved_start_s: 10 });
    expect(store.currentJob()).toMatchObject({ savingStartS: 30, savedStartS: [10], ranks: [2, 4] });
    finish({ ok: true, code: 0, detail: null });
    await job;
    expect(store.currentJob()).toMatchObject({ savingStartS: null, ok: true });
  });

  it.each([
    ["one clip without an error event", [1], [], "Tovu couldn't save that clip. Try again in a moment."],
    ["two clips without an error event", [1, 2], [], "Tovu couldn't save those clips. Try again in a moment."],
    ["an error event", [1], [{ stage: "error", message: "The disk is full." }], "The disk is full."],
  ])("a failed save with %s", async (_name, ranks, events, error) => {
    const job = store.startSave(["/v/a.mp4"], "h1", ranks, setBusy);
    for (const e of events) emit(e);
    expect(store.currentJob()?.running).toBe(true);
    finish({ ok: false, code: 1, detail: "engine tail text" });
    await job;
    expect(store.currentJob()).toMatchObject({ ok: false, error });
  });

  it("a failed call shows its text; a cancelled job shows nothing", async () => {
    fake.fail("find_clips", "Error: Nothing to find clips in — no video was given.");
    await store.startFind([], "h1", setBusy);
    expect(store.currentJob()).toMatchObject({ ok: false, error: "Nothing to find clips in — no video was given." });

    fake.answer("find_clips", () => new Promise<EngineOutcome>((resolve) => (finish = resolve)));
    fake.answer("cancel_run", null);
    const job = store.startFind(["/v/a.mp4"], "h1", setBusy);
    await store.cancelClipJob();
    finish({ ok: false, code: null, detail: "cancelled" });
    await job;
    expect(store.currentJob()).toMatchObject({ ok: false, cancelled: true, error: null });
  });

  it("never sends a find stopped while it waits for the video's people line, and saves with that video's kit", async () => {
    fake.answer("cancel_run", null);
    const lines = new Lines<unknown>();
    store = new ClipJobStore(() => 42, (fileHash) => (fileHash === "h1" ? "k1" : null), lines);
    let written = () => undefined as void;
    const change = lines.of(peopleKey("h1")).save(() => new Promise((resolve) => (written = () => resolve(null))));
    const find = store.startFind(["/v/a.mp4"], "h1", setBusy);
    await flush();
    await store.cancelClipJob();
    written();
    await change;
    await find;
    expect(store.currentJob()).toMatchObject({ running: false, cancelled: true, error: null });
    expect(fake.calls.map((c) => c.command)).toEqual(["cancel_run"]);

    for (const fileHash of ["h1", "h2"]) {
      const save = store.startSave(["/v/a.mp4"], fileHash, [1], setBusy);
      await flush();
      finish({ ok: true, code: 0, detail: null });
      await save;
    }
    expect(fake.calls.filter((c) => c.command === "save_clips").map((c) => [c.args.fileHash, c.args.kit])).toEqual([["h1", "k1"], ["h2", null]]);
  });

  it("clears and drops only finished jobs", async () => {
    const job = store.startFind(["/v/a.mp4"], "h1", setBusy);
    emit({ stage: "error", message: "Oops." });
    store.clearError();
    store.dropJobFor("h1");
    expect(store.currentJob()?.error).toBe("Oops.");
    finish({ ok: false, code: 1, detail: null });
    await job;
    store.clearError();
    expect(store.currentJob()?.error).toBeNull();
    store.dropJobFor("other");
    expect(store.currentJob()).not.toBeNull();
    store.dropJobFor("h1");
    expect(store.currentJob()).toBeNull();
  });
});

describe("a job cancelled while it waits for the video's people to be written", () => {
  it.each([
    ["a find of clips", "find_clips", async (lines: Lines<unknown>) => {
      const jobs = new ClipJobStore(() => 42, () => null, lines);
      const job = jobs.startFind(["/v/a.mp4"], "h1", setBusy);
      await flush();
      await jobs.cancelClipJob();
      return { job, ended: () => jobs.currentJob() };
    }],
    ["a highlight run", "run_pipeline", async (lines: Lines<unknown>) => {
      const run = new RunController(() => 42);
      run.lines = lines;
      const job = run.start(runStart("h1", ["/v/a.mp4"])).finally(() => run.dispose());
      await flush();
      await run.cancel();
      return { job, ended: () => run.get() };
    }],
  ])("%s never goes out", async (_what, command, start) => {
    fake.answer("cancel_run", null);
    for (const sent of ["run_pipeline", "find_clips"]) fake.answer(sent, { ok: true, code: 0, detail: null });
    const lines = new Lines<unknown>();
    let written = () => undefined as void;
    // A person's pick on its way: the job reads the video's people once it is written.
    const pick = lines.of("people:h1").save(() => new Promise((resolve) => (written = () => resolve(null))));
    const { job, ended } = await start(lines);
    written();
    await pick;
    await job;
    await flush();
    expect(fake.commands()).not.toContain(command);
    expect(ended()).toMatchObject({ running: false });
  });
});
