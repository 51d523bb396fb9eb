// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaView } from "../../commands/media";
import type { EngineOutcome } from "../../commands/run";
import { RunController } from "../../stores/runController";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { followPreparation, preparationFailure } from "./mediaPreparation";
import { PreviewFailures } from "../../stores/previewFailures";
import { storedVolume, VolumeStore } from "../../stores/volume";

describe("what a preparation's outcome leaves behind", () => {
  it.each([
    [{ ok: false, detail: "" }, null],
    [{ ok: false, detail: "yielded" }, null],
    [{ ok: false, detail: "cancelled" }, null],
    [{ ok: false, detail: "Tovu is already working on something.", refused: "busy" as const }, null],
    [{ ok: false, detail: "Tovu is already working on something." }, "Tovu is already working on something."],
    [{ ok: false, detail: "ffmpeg says\n\nCouldn't decode the video.\n  " }, "Couldn't decode the video."],
    [{ ok: false, detail: "x".repeat(300) }, "x".repeat(180)],
  ])("%o gives %s", (outcome, message) => {
    expect(preparationFailure(outcome)).toBe(message);
  });
});

describe("following a video's preparation", () => {
  let fake: FakeBridge;
  let run: RunController;
  let media: ReturnType<typeof vi.fn>;
  let failures: PreviewFailures;
  let reports: string[];
  let outcomes: EngineOutcome[];
  let answers: (MediaView | null)[];
  const notReady = { ready: false, strip: null } as unknown as MediaView;
  const ready = { ready: true, proxyPath: "/m/proxy.mp4" } as unknown as MediaView;

  beforeEach(() => {
    vi.useFakeTimers();
    fake = installFake();
    outcomes = [];
    fake.answer("prepare_media", () => outcomes.shift() ?? { ok: true, code: 0, detail: null });
    run = new RunController();
    media = vi.fn(async () => notReady);
    failures = new PreviewFailures();
    reports = [];
    answers = [];
  });
  afterEach(() => {
    run.dispose();
    vi.useRealTimers();
  });
  const follow = (busy = false) =>
    followPreparation("h1", ["/v/a.mp4"], { run, clipJobs: { isRunning: () => busy }, media, failures, report: (t) => reports.push(t) }, (a) => answers.push(a));

  it("prepares once, clears an old failure and asks again after success", async () => {
    failures.setFailure("h1", "old");
    media.mockResolvedValueOnce(notReady).mockResolvedValueOnce(ready);
    follow();
    await vi.advanceTimersByTimeAsync(10);
    expect(fake.commands()).toEqual(["prepare_media"]);
    expect(failures.of("h1")).toBeNull();
    expect(answers).toEqual([notReady, ready]);
  });

  it("a preparation that gave way or was cancelled is not a failure and is tried again", async () => {
    outcomes = [{ ok: false, code: null, detail: "yielded" }, { ok: false, code: 143, detail: "cancelled" }];
    media.mockResolvedValueOnce(notReady).mockResolvedValueOnce(notReady).mockResolvedValueOnce(notReady).mockResolvedValue(ready);
    follow();
    await vi.advanceTimersByTimeAsync(7000);
    expect(fake.commands()).toEqual(["prepare_media", "prepare_media", "prepare_media"]);
    expect(failures.get()).toEqual({});
    expect(reports).toEqual([]);
  });

  it("a preparation refused while the engine is busy is tried again, without a failure", async () => {
    fake.answer("prepare_media", () => {
      fake.answer("prepare_media", { ok: true, code: 0, detail: null });
      throw refusal("busy", "Tovu is already working on something.");
    });
    media.mockResolvedValueOnce(notReady).mockResolvedValueOnce(notReady).mockResolvedValue(ready);
    follow();
    await vi.advanceTimersByTimeAsync(4000);
    expect(fake.commands()).toEqual(["prepare_media", "prepare_media"]);
    expect(failures.get()).toEqual({});
    expect(reports).toEqual([]);
  });

  it("a failed preparation is shown, reported and not tried again", async () => {
    outcomes = [{ ok: false, code: 1, detail: "Tovu couldn't make the preview of a." }];
    follow();
    await vi.advanceTimersByTimeAsync(10000);
    expect(fake.commands()).toEqual(["prepare_media"]);
    expect(failures.of("h1")).toBe("Tovu couldn't make the preview of a.");
    expect(reports).toEqual(["preview: Tovu couldn't make the preview of a."]);
  });

  it("waits while the engine runs a job that gives way itself (a clip's previews), and prepares once it is free", async () => {
    // The one-job rule: a preparation gives way itself, so only a job made ahead gives way to it.
    let engine = { running: true, yieldable: true, background: false };
    let prepared = false;
    fake.emit("tovu://engine", engine);
    fake.answer("prepare_media", () => {
      if (engine.running && !engine.background) throw refusal("busy", "Tovu is already working on something.");
      prepared = true;
      return { ok: true, code: 0, detail: null };
    });
    media.mockImplementation(async () => (prepared ? ready : notReady));
    follow();
    await vi.advanceTimersByTimeAsync(7000);
    expect(fake.commands()).toEqual([]);
    engine = { running: false, yieldable: false, background: false };
    fake.emit("tovu://engine", engine);
    await vi.advanceTimersByTimeAsync(3000);
    expect(fake.calls.filter((c) => c.command === "prepare_media").map((c) => c.args)).toEqual([{ paths: ["/v/a.mp4"], force: false }]);
    expect(answers[answers.length - 1]).toEqual(ready);
    expect(failures.get()).toEqual({});
  });

  it("prepares while a job made ahead runs: the preparation takes the engine from it", async () => {
    fake.emit("tovu://engine", { running: true, yieldable: true, background: true });
    follow();
    await vi.advanceTimersByTimeAsync(10);
    expect(fake.commands()).toEqual(["prepare_media"]);
  });

  it("waits while the engine is busy and stops when told", async () => {
    const stop = follow(true);
    await vi.advanceTimersByTimeAsync(6500);
    expect(media).toHaveBeenCalledTimes(3);
    stop();
    await vi.advanceTimersByTimeAsync(9000);
    expect(media).toHaveBeenCalledTimes(3);
    expect(fake.commands()).toEqual([]);
  });
});

describe("the stored volume", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["1.5", null, { volume: 1, muted: false }],
    ["0.25", "1", { volume: 0.25, muted: true }],
    ["loud", "yes", { volume: 1, muted: false }],
  ])("reads %s / muted %s", (volume, muted, expected) => {
    localStorage.setItem("tovu.volume", volume);
    if (muted !== null) localStorage.setItem("tovu.muted", muted);
    expect(storedVolume()).toEqual(expected);
  });

  it("writes both keys and plays silent while muted", () => {
    const volume = new VolumeStore();
    volume.change(0.4, true);
    expect([localStorage.getItem("tovu.volume"), localStorage.getItem("tovu.muted")]).toEqual(["0.4", "1"]);
    expect(volume.effective()).toBe(0);
    volume.mute(false);
    expect(volume.effective()).toBe(0.4);
    expect(new VolumeStore().get()).toEqual({ volume: 0.4, muted: false });
  });
});
