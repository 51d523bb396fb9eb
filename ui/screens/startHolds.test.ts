import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { runStart } from "../test/views";
import { ClipJobStore } from "../stores/clipJobs";
import { RunController } from "../stores/runController";
import { startHold, type Start } from "./startHolds";

let fake: FakeBridge;
let run: RunController;
let clipJobs: ClipJobStore;

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installFake();
  for (const command of ["run_pipeline", "save_clips", "find_clips", "prepare_media"]) fake.answer(command, () => new Promise(() => undefined));
  run = new RunController();
  clipJobs = new ClipJobStore();
  await vi.advanceTimersByTimeAsync(0);
});
afterEach(() => {
  run.dispose();
  vi.useRealTimers();
});

// What the native side says the engine runs, by kind of job.
const HOLDS = { running: true, yieldable: false, background: false };
const GIVES_WAY = { running: true, yieldable: true, background: false };
const AHEAD = { running: true, yieldable: true, background: true };

const STATES: Record<string, () => void> = {
  nothing: () => undefined,
  "a run of this video": () => void run.start(runStart("h1", ["/v/h1.mp4"])),
  "a run of another video": () => void run.start(runStart("h2", ["/v/h2.mp4"])),
  "a clip job of this video": () => void clipJobs.startSave(["/v/h1.mp4"], "h1", [1], (l) => run.setBusyJob(l)),
  "a clip job of another video": () => void clipJobs.startFind(["/v/h2.mp4"], "h2", (l) => run.setBusyJob(l)),
  "a look for a person": () => fake.emit("tovu://engine", HOLDS),
  "a download": () => fake.emit("tovu://engine", HOLDS),
  "a preparation of this video": () => (void run.prepare(["/v/h1.mp4"], "h1"), fake.emit("tovu://engine", GIVES_WAY)),
  "a preparation of another video": () => (void run.prepare(["/v/h2.mp4"], "h2"), fake.emit("tovu://engine", GIVES_WAY)),
  "a job made ahead": () => fake.emit("tovu://engine", AHEAD),
};

const HERE = "Already working on this video.";
const ELSEWHERE = "Busy with another video.";
const BUSY = "Tovu is busy";
const HELD = true; // held without a sentence of its own
const OFF = null; // offered

// Set up, Keep (its makes, the clip editor's and the first highlight), Keep's clip previews, Post (its makes and the composer's), a look for a person picked, the highlight's Make.
const TABLE: [string, (string | null | true)[]][] = [
  ["nothing", [OFF, OFF, OFF, OFF, OFF, OFF]],
  ["a run of this video", [HERE, BUSY, HELD, BUSY, HELD, HELD]],
  ["a run of another video", [ELSEWHERE, BUSY, HELD, BUSY, HELD, HELD]],
  ["a clip job of this video", [HERE, BUSY, HELD, BUSY, HELD, HELD]],
  ["a clip job of another video", [ELSEWHERE, BUSY, HELD, BUSY, HELD, HELD]],
  ["a look for a person", [ELSEWHERE, BUSY, HELD, BUSY, HELD, HELD]],
  ["a download", [ELSEWHERE, BUSY, HELD, BUSY, HELD, HELD]],
  ["a preparation of this video", [OFF, OFF, HELD, OFF, OFF, OFF]],
  ["a preparation of another video", [ELSEWHERE, OFF, HELD, OFF, OFF, OFF]],
  ["a job made ahead", [OFF, OFF, OFF, OFF, OFF, OFF]],
];
const STARTS: Start[] = ["setUp", "keep", "previews", "post", "look", "highlight"];

describe("what holds a start of a video's work", () => {
  it.each(TABLE)("while the engine has %s", async (state, expected) => {
    STATES[state]();
    await vi.advanceTimersByTimeAsync(0);
    const seen = STARTS.map((start) => {
      const hold = startHold(start, "h1", run, clipJobs.currentJob());
      return hold.held ? (hold.sentence ?? HELD) : OFF;
    });
    expect(seen).toEqual(expected);
  });
});
