// @vitest-environment jsdom
// The clips' previews are a job that gives way itself: the engine refuses it while another
// such job runs (previews being prepared), so the screen asks for them once that has ended.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installWindowFake, mountApp, settle, type MountedApp } from "../../test/mountApp";
import { refusal, type FakeBridge } from "../../test/fakeBridge";
import type { AppStores } from "../../stores/app";

let fake: FakeBridge;
let app: MountedApp;
let stores: AppStores;
let engine: { running: boolean; yieldable?: boolean; background?: boolean };
// A video of its own for each case: previews are asked once per video while the page runs.
let video = 0;
let hash = "";

const clips = [0, 20].map((startS) => ({ startS, endS: startS + 10, title: `At ${startS}`, kept: false, score: 0.8, words: [] }));
const asked = () => fake.calls.filter((c) => c.command === "clip_previews").length;
const tell = (now: typeof engine) => act(async () => {
  engine = now;
  fake.emit("tovu://engine", now);
});

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installWindowFake();
  engine = { running: false };
  hash = `k${++video}`;
  fake.answer("timeline", { file_hash: hash, source_file: `/v/${hash}.mp4`, duration_s: 120, run_id: null, segments: [] });
  fake.answer("probe_video", { file_hash: hash, path: `/v/${hash}.mp4`, name: `${hash}.mp4`, duration_s: 120 });
  fake.answer("clips", () => ({ fileHash: hash, durationS: 120, clips }));
  // The one-job rule: a job that gives way is refused while another that is not made ahead runs.
  fake.answer("clip_previews", () => {
    if (engine.running && !engine.background) throw refusal("busy", "Tovu is already working on something.");
    return { ok: true, code: 0, detail: null };
  });
  app = await mountApp();
  ({ stores } = app);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the clips' previews", () => {
  it.each([["this video", true], ["another video", false]])("wait while previews of %s are prepared, and are asked once that ends", async (_, here) => {
    const preparing = here ? hash : "h2";
    let ended = () => undefined as void;
    fake.answer("prepare_media", () => new Promise((resolve) => (ended = () => resolve({ ok: true, code: 0, detail: null }))));
    await act(async () => void stores.run.prepare([`/v/${preparing}.mp4`], preparing));
    await tell({ running: true, yieldable: true, background: false });
    await act(async () => void (await stores.places.openProject(hash)));
    await settle();
    expect(asked()).toBe(0);
    await act(async () => ended());
    await tell({ running: false });
    await settle();
    expect(fake.calls.filter((c) => c.command === "clip_previews").map((c) => c.args)).toEqual([{ paths: [`/v/${hash}.mp4`] }]);
  });

  it("are asked while a job made ahead runs: they take the engine from it", async () => {
    await tell({ running: true, yieldable: true, background: true });
    await act(async () => void (await stores.places.openProject(hash)));
    await settle();
    expect(asked()).toBe(1);
  });
});
