// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineOutcome } from "../commands/run";
import { installFake, refusal, type FakeBridge } from "../test/fakeBridge";
import { ClipJobStore } from "./clipJobs";
import { createAppStores } from "./app";
import { answersKey, ProjectAnswersStore } from "./projectAnswers";
import { RunController } from "./runController";
import { WatchLoop, WatchStore } from "./watchLoop";
import { runStart, settingsWith } from "../test/views";

let fake: FakeBridge;
let run: RunController;
let clipJobs: ClipJobStore;
let watchStore: WatchStore;
let library: { fileHash: string; madeCut?: boolean }[] | null;
let made: number;
let folderFiles: string[];
let finishRun: ((o: EngineOutcome) => void)[];
/** The videos the native side notes as being made (watch.json.making). */
let noted: string[];
const durations: Record<string, number> = { "/w/a.mp4": 120, "/w/b.mp4": 20, "/w/c.mp4": 90, "/w/known.mp4": 300 };

beforeEach(() => {
  localStorage.clear();
  fake = installFake();
  watchStore = new WatchStore();
  watchStore.update({ folder: "/w", present: true });
  folderFiles = [];
  finishRun = [];
  fake.answer("watch_state", { folder: "/w", present: true });
  fake.answer("watch_scan", () => folderFiles.slice());
  noted = [];
  fake.answer("watch_done", (args: { path: string; making?: boolean }) => {
    folderFiles = folderFiles.filter((p) => p !== args.path);
    if (args.making && !noted.includes(args.path)) noted.push(args.path);
    return null;
  });
  fake.answer("watch_finished", (args: { path: string }) => {
    noted = noted.filter((p) => p !== args.path);
    return null;
  });
  fake.answer("watch_unfinished", () => noted.slice());
  fake.answer("cancel_run", null);
  fake.answer("probe_video", (args: { path: string }) => ({ file_hash: "h" + args.path, duration_s: durations[args.path] ?? 60 }));
  fake.answer("note_opened", null);
  fake.answer("guess_kind", { guess: "sport", family: "action", confident: true });
  fake.answer("restore_recents", null);
  fake.answer("targets", []);
  fake.answer("run_pipeline", () => new Promise<EngineOutcome>((resolve) => finishRun.push(resolve)));
  run = new RunController();
  clipJobs = new ClipJobStore();
  library = [{ fileHash: "h/w/known.mp4" }];
  made = 0;
});
afterEach(() => run.dispose());

const loop = () => new WatchLoop({ run, settings: () => settingsWith({ defaultLength: "60s" }), library: () => library, onMade: () => made++, clipJobs, watch: watchStore, answers: new ProjectAnswersStore() });

describe("WatchLoop", () => {
  it("makes one highlight per look and counts the videos still waiting", async () => {
    folderFiles = ["/w/a.mp4", "/w/c.mp4", "/w/z.mp4"];
    const l = loop();
    const look = l.look();
    await vi.waitFor(() => expect(finishRun).toHaveLength(1));
    expect(watchStore.get()).toMatchObject({ making: "a.mp4", waiting: 2 });
    const args = fake.calls.find((c) => c.command === "run_pipeline")!.args;
    expect(args).toMatchObject({ fileHash: "h/w/a.mp4", paths: ["/w/a.mp4"], duration: "60s", preset: "action", useApi: false, noCut: false });
    expect(JSON.parse(localStorage.getItem(answersKey("h/w/a.mp4"))!)).toMatchObject({ kind: "sport", make: "cut", madeChosen: true });
    finishRun[0]({ ok: true, code: 0, detail: null });
    await look;
    expect(watchStore.get()).toMatchObject({ making: null, made: 1, note: null });
    expect(made).toBe(1);
    expect(folderFiles).toEqual(["/w/c.mp4", "/w/z.mp4"]);
  });

  it("makes a watched video with its own kit, not the kit of the project open meanwhile", async () => {
    const stores = createAppStores();
    stores.clipStyle.applySettings({ brandKits: [{ id: "k1", name: "Shop" }] as never, projectKits: { h1: "k1" } });
    stores.clipStyle.setOpenProject("h1");
    run.dispose();
    run = stores.run;
    folderFiles = ["/w/a.mp4"];
    const look = loop().look();
    await vi.waitFor(() => expect(finishRun).toHaveLength(1));
    expect(fake.calls.find((c) => c.command === "run_pipeline")!.args).toMatchObject({ fileHash: "h/w/a.mp4", kit: null });
    finishRun[0]({ ok: true, code: 0, detail: null });
    await look;
  });

  it("marks short and known videos done and skips them without a note", async () => {
    folderFiles = ["/w/b.mp4", "/w/known.mp4"];
    const l = loop();
    await l.look();
    await l.look();
    expect(folderFiles).toEqual([]);
    expect(fake.commands()).not.toContain("run_pipeline");
    expect(watchStore.get().note).toBeNull();
  });

  it("leaves the folder untouched until the whole library is read, then skips what it holds", async () => {
    folderFiles = ["/w/known.mp4"];
    const whole = library;
    library = null;
    await loop().look();
    expect(fake.commands()).toEqual([]);
    expect(folderFiles).toEqual(["/w/known.mp4"]);
    library = whole;
    await loop().look();
    expect(folderFiles).toEqual([]);
    expect(fake.commands()).not.toContain("run_pipeline");
  });

  it("does not touch the folder while the user's run is going", async () => {
    folderFiles = ["/w/a.mp4"];
    const userRun = run.start(runStart("mine", ["/v/mine.mp4"]));
    const before = fake.calls.length;
    await loop().look();
    expect(fake.calls.slice(before)).toEqual([]);
    finishRun[0]({ ok: true, code: 0, detail: null });
    await userRun;
  });

  it.each([
    ["before the look", false],
    ["while the video is read", true],
  ])("a job the engine runs for another user (a download, a look for a person) holds the video %s, which is made once it ends", async (_, meanwhile) => {
    folderFiles = ["/w/a.mp4"];
    const busy = () => fake.emit("tovu://engine", { running: true, yieldable: false, background: false });
    if (meanwhile) {
      fake.answer("guess_kind", () => {
        busy();
        return { guess: "vlog" };
      });
    } else busy();
    const l = loop();
    await l.look();
    expect(fake.commands()).not.toContain("run_pipeline");
    // Not marked handled before it could be made: it waits in the folder, or in the loop.
    if (!meanwhile) expect(folderFiles).toEqual(["/w/a.mp4"]);
    fake.emit("tovu://engine", { running: false });
    const look = l.look();
    await vi.waitFor(() => expect(finishRun).toHaveLength(1));
    expect(fake.lastCall().args.fileHash).toBe("h/w/a.mp4");
    finishRun[0]({ ok: true, code: 0, detail: null });
    await look;
    expect(made).toBe(1);
  });

  it("a video whose run is refused because another job took the engine in between waits for it", async () => {
    folderFiles = ["/w/a.mp4"];
    fake.answer("run_pipeline", () => {
      fake.emit("tovu://engine", { running: true, yieldable: false, background: false });
      throw refusal("busy", "Tovu is already working on something.");
    });
    const l = loop();
    await l.look();
    expect(watchStore.get().note).toBeNull();
    fake.emit("tovu://engine", { running: false });
    fake.answer("run_pipeline", () => new Promise<EngineOutcome>((resolve) => finishRun.push(resolve)));
    const look = l.look();
    await vi.waitFor(() => expect(finishRun).toHaveLength(1));
    expect(fake.lastCall().args.fileHash).toBe("h/w/a.mp4");
    finishRun[0]({ ok: true, code: 0, detail: null });
    await look;
    expect(made).toBe(1);
  });

  it("a run the user starts while the video is read waits for the engine", async () => {
    folderFiles = ["/w/a.mp4"];
    let userRun: Promise<boolean> | null = null;
    fake.answer("guess_kind", () => {
      userRun = run.start(runStart("mine", ["/v/mine.mp4"]));
      return { guess: "vlog" };
    });
    const l = loop();
    await l.look();
    expect(fake.calls.filter((c) => c.command === "run_pipeline").map((c) => c.args.fileHash)).toEqual(["mine"]);
    expect(run.get().job?.fileHash).toBe("mine");
    finishRun[0]({ ok: true, code: 0, detail: null });
    await userRun;
    const look = l.look();
    await vi.waitFor(() => expect(finishRun).toHaveLength(2));
    expect(fake.lastCall().args.fileHash).toBe("h/w/a.mp4");
    finishRun[1]({ ok: true, code: 0, detail: null });
    await look;
    expect(made).toBe(1);
  });

  it("failures become the note and the loop goes on", async () => {
    folderFiles = ["/w/a.mp4", "/w/c.mp4"];
    fake.fail("probe_video", "Error: That file could not be read. (moov atom not found)");
    const l = loop();
    await l.look();
    expect(watchStore.get().note).toBe("A video couldn't be made into a highlight. That file could not be read. (moov atom not found)");
    fake.answer("probe_video", { file_hash: "hc", duration_s: 90 });
    const look = l.look();
    await vi.waitFor(() => expect(finishRun).toHaveLength(1));
    finishRun[0]({ ok: false, code: 1, detail: "broken" });
    await look;
    expect(watchStore.get().note).toBe("c.mp4 couldn't be made into a highlight.");
  });

  it("skips looks without a folder or settings, and a look while one is running", async () => {
    watchStore.update({ folder: null });
    await loop().look();
    watchStore.update({ folder: "/w" });
    await new WatchLoop({ run, settings: () => null, library: () => [], onMade: () => undefined, clipJobs, watch: watchStore, answers: new ProjectAnswersStore() }).look();
    expect(fake.calls).toEqual([]);
  });

  it("a folder let go while a look reads it stays let go, and the look ends", async () => {
    folderFiles = ["/w/a.mp4"];
    let release!: () => void;
    fake.answer("watch_state", () => new Promise((resolve) => (release = () => resolve({ folder: "/w", present: true }))));
    fake.answer("set_watch_folder", { folder: null, present: false });
    fake.answer("run_pipeline", { ok: true, code: 0, detail: null });
    const look = loop().look();
    await vi.waitFor(() => expect(fake.commands()).toContain("watch_state"));
    const stopping = watchStore.choose(null);
    release();
    await Promise.all([look, stopping]);
    expect(watchStore.get().folder).toBeNull();
    expect(fake.commands()).not.toContain("watch_scan");
  });

  it("choosing a folder resets waiting and the note", async () => {
    watchStore.update({ waiting: 3, note: "old", making: "x.mp4" });
    fake.answer("set_watch_folder", { folder: "/new", present: true });
    await watchStore.choose("/new");
    expect(watchStore.get()).toMatchObject({ folder: "/new", present: true, waiting: 0, note: null, making: "x.mp4" });
  });

  it("looks first after 4 s, then every 15 s", async () => {
    vi.useFakeTimers();
    try {
      const stop = loop().start();
      await vi.advanceTimersByTimeAsync(3999);
      expect(fake.commands()).toEqual(["watch_state"]);
      await vi.advanceTimersByTimeAsync(1);
      expect(fake.commands()).toEqual(["watch_state", "watch_unfinished", "watch_state", "watch_scan"]);
      await vi.advanceTimersByTimeAsync(15000);
      expect(fake.commands()).toHaveLength(6);
      stop();
      await vi.advanceTimersByTimeAsync(60000);
      expect(fake.commands()).toHaveLength(6);
    } finally {
      vi.useRealTimers();
    }
  });

  describe("a highlight cut short", () => {
    const CANCELLED_RUN: EngineOutcome = { ok: false, code: null, detail: "cancelled" };
    /** The app closes: nothing of this start answers any more, and the next start has stores of its own. */
    const nextStart = () => {
      run.dispose();
      run = new RunController();
      clipJobs = new ClipJobStore();
      watchStore = new WatchStore();
      watchStore.update({ folder: "/w", present: true });
      finishRun = [];
    };
    const runsFor = (hash: string) => fake.calls.filter((c) => c.command === "run_pipeline" && c.args.fileHash === hash).length;

    it.each([
      ["Tovu closes during the run", true],
      ["the user stops the run", true],
      ["the video waits for the engine when Tovu closes", true],
      ["the run fails on its own", false],
    ])("%s: the next start makes it again (%s)", async (how, again) => {
      folderFiles = ["/w/a.mp4"];
      const l = loop();
      if (how.startsWith("the video waits")) {
        fake.answer("guess_kind", () => {
          fake.emit("tovu://engine", { running: true, yieldable: false, background: false });
          return { guess: "vlog" };
        });
        await l.look();
        expect(runsFor("h/w/a.mp4")).toBe(0);
        fake.answer("guess_kind", { guess: "sport" });
        fake.emit("tovu://engine", { running: false });
      } else {
        const look = l.look();
        await vi.waitFor(() => expect(finishRun).toHaveLength(1));
        if (how === "the user stops the run") {
          await run.cancel();
          finishRun[0](CANCELLED_RUN);
          await look;
          // It was stopped, not failed; and this start does not take it again.
          expect(watchStore.get().note).toBe("Stopped making a highlight from a.mp4. Tovu starts it again the next time it opens.");
          await l.look();
          expect(runsFor("h/w/a.mp4")).toBe(1);
        } else if (how === "the run fails on its own") {
          finishRun[0]({ ok: false, code: 1, detail: "broken" });
          await look;
          expect(watchStore.get().note).toBe("a.mp4 couldn't be made into a highlight.");
        }
      }
      const before = runsFor("h/w/a.mp4");
      // Noted as opened when first taken, it is in the library now, with no highlight.
      library = [{ fileHash: "h/w/a.mp4" }];
      nextStart();
      const look = loop().look();
      if (again) {
        await vi.waitFor(() => expect(finishRun).toHaveLength(1));
        expect(fake.lastCall().args).toMatchObject({ fileHash: "h/w/a.mp4", paths: ["/w/a.mp4"] });
        expect(watchStore.get().making).toBe("a.mp4");
        finishRun[0]({ ok: true, code: 0, detail: null });
      }
      await look;
      expect(runsFor("h/w/a.mp4")).toBe(before + (again ? 1 : 0));
      expect(made).toBe(again ? 1 : 0);
      // Finished with now: the start after that leaves it be.
      expect(noted).toEqual([]);
    });

    it("a video made meanwhile, or no longer to make, is not made again", async () => {
      noted = ["/w/a.mp4", "/w/c.mp4"];
      library = [{ fileHash: "h/w/a.mp4", madeCut: true }];
      // The native side drops what was let go, changed or gone since the start began.
      let asked = 0;
      fake.answer("watch_unfinished", () => (asked++ === 0 ? noted.slice() : noted.filter((p) => p !== "/w/c.mp4")));
      const l = loop();
      await l.look();
      await l.look();
      expect(fake.commands()).not.toContain("run_pipeline");
      expect(noted).not.toContain("/w/a.mp4");
      expect(fake.calls.filter((c) => c.command === "probe_video").map((c) => c.args.path)).toEqual(["/w/a.mp4"]);
    });
  });
});
