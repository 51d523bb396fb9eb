// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installWindowFake, mountApp, settle, type MountedApp } from "../../test/mountApp";
import { refusal, type FakeBridge } from "../../test/fakeBridge";
import { projectDeleted, type AppStores } from "../../stores/app";
import { freshAnswers, type ProjectAnswers } from "../../stores/projectAnswers";
import { preloadScreens } from "../../core/lazyScreen";
import { shortcuts } from "../../core/shortcuts";

interface FakeScene {
  id: number;
  start_s: number;
  end_s: number;
  kept: boolean | null;
  marked: boolean;
}

let fake: FakeBridge;
let container: HTMLDivElement;
let app: MountedApp;
let stores: AppStores;
let scenes: FakeScene[];
let recut: Record<string, unknown>;

const text = (selector: string) => container.querySelector(selector)?.textContent ?? "";
const button = (name: string) => Array.from(container.querySelectorAll("button")).find((b) => b.textContent === name || b.getAttribute("title") === name);
const commands = () => fake.calls.map((c) => c.command).filter((c) => /_cut$|^recut$/.test(c));
async function click(element: Element | undefined) {
  expect(element).toBeTruthy();
  await act(async () => void (element as HTMLElement).click());
  await settle();
}

// The look's sheet: its tabs, its buttons (by text or title) and each tab's summary.
const sheet = () => container.querySelector('[data-testid="highlight-sheet"]')!;
const sheetTab = (name: string) => click(Array.from(sheet().querySelectorAll('[role="tab"]')).find((t) => t.firstChild?.textContent === name));
const sheetButton = (label: string) => click(Array.from(sheet().querySelectorAll("button")).find((b) => b.textContent?.includes(label) || b.title === label));
const sheetSummaries = () => Object.fromEntries(Array.from(sheet().querySelectorAll('[role="tab"]'), (t) => [t.firstChild?.textContent, t.lastChild?.textContent]));
/** Closes the sheet and makes the highlight again; gives the look the remake was sent with. */
async function lookMade() {
  await click(button("Close (Esc)"));
  await click(container.querySelector('[data-testid="make-button"]')!);
  return (fake.calls.find((c) => c.command === "recut")!.args as { look: Record<string, unknown> | null }).look;
}

const setKept = (id: number, kept: boolean) => {
  scenes = scenes.map((s) => (s.id === id ? { ...s, kept } : s));
  return null;
};

/** Holds every answer of these commands, each as the native side would give it when asked; they come back newest first. */
function holdNewestFirst(...names: string[]) {
  const held: (() => void)[] = [];
  for (const name of names) {
    const answer = fake.answers.get(name)!;
    fake.answer(name, (a: Record<string, unknown>) => {
      const value = answer(a);
      return new Promise((resolve) => held.push(() => resolve(value)));
    });
  }
  return async () => {
    for (let turn = 0; turn < 20; turn++) await act(async () => { held.pop()?.(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
  };
}

beforeAll(preloadScreens, 30000);

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installWindowFake();
  fake.answer("timeline", {
    file_hash: "h1", source_file: "/v/h1.mp4", duration_s: 120, run_id: 5,
    segments: [{ id: 1, transcript: "we made it to the top at last" }, { id: 2, transcript: "ok" }],
  });
  fake.answer("probe_video", { file_hash: "h1", path: "/v/h1.mp4", name: "h1.mp4", duration_s: 120, width: 1920, height: 1080 });
  fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: false, asked_seconds: 30, cut_clips: scenes, stills: [] }));
  fake.answer("remove_from_cut", (a: { id: number }) => setKept(a.id, false));
  fake.answer("restore_to_cut", (a: { id: number }) => setKept(a.id, true));
  fake.answer("replace_in_cut", (a: { id: number }) => {
    setKept(a.id, false);
    scenes = [...scenes, { id: 3, start_s: 60, end_s: 66, kept: true, marked: false }];
    return 3;
  });
  fake.answer("recut", () => recut);
  scenes = [
    { id: 1, start_s: 10, end_s: 22, kept: null, marked: false },
    { id: 2, start_s: 40, end_s: 50, kept: true, marked: false },
  ];
  recut = { ok: true, code: 0, detail: null };
  app = await mountApp();
  ({ container, stores } = app);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await act(async () => void (await stores.places.openProject("h1")));
  await act(async () => stores.places.showFace("timeline"));
  await settle();
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the highlight editor", () => {
  it("shows the run's scenes with their titles and the way to Made", async () => {
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 2 scenes");
    expect(text('[data-testid="scene-title"]')).toBe("we made it to the top at last");
    expect(text('[data-testid="scene-meta"]')).toBe("0:10 in the video · 12s · Picked by Tovu");
    expect(text('[data-testid="highlight-length"]')).toBe("0:22 of 0:30");
    expect(text('[data-testid="make-button"]')).toBe("See Made →0:22 highlight");
  });

  it("opens the highlight the project has when its newest run made stills alone; that run's stills stay on the stills tab", async () => {
    const stills = [1, 2].map((id) => ({ id: 20 + id, time: id * 10, path: `/out/b/s${id}.jpg`, kept: null, added: false }));
    const stillsAlone = { run_id: 8, cut_path: null, cut_run_id: 5, needs_recut: false, asked_seconds: null, cut_clips: [], stills };
    fake.answer("results", (a: { runId: number | null }) =>
      a.runId === 5 ? { run_id: 5, cut_path: "/out/h1.mp4", cut_run_id: 5, needs_recut: false, asked_seconds: 30, cut_clips: scenes, stills: [] } : stillsAlone);
    await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", stills: 12 }));
    // A run chosen elsewhere is the one shown, though it wrote no highlight.
    await act(async () => stores.places.update({ selectedRunId: 8 }));
    await settle();
    const reads = () => fake.calls.filter((c) => c.command === "results").map((c) => (c.args as { runId: number | null }).runId);
    expect(reads().slice(-1)).toEqual([8]);
    await act(async () => stores.places.update({ selectedRunId: null }));
    await settle();
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 2 scenes");
    expect(text('[data-testid="make-button"]')).toBe("See Made →0:22 highlight");
    await click(button("Remove"));
    expect(fake.calls.filter((c) => c.command === "remove_from_cut").map((c) => c.args)).toEqual([{ id: 1 }]);
    expect(reads().slice(-2)).toEqual([null, 5]);
    await click(container.querySelector('[data-tab="stills"]')!);
    expect(text('[data-testid="stills-heading"]')).toBe("2 of 2 stills kept");
    expect(reads().slice(-1)).toEqual([null]);
  });

  it("keeps the highlight's undo across a look at the stills of a newer run of stills alone, where Ctrl+Z takes it back", async () => {
    const stills = [1, 2].map((id) => ({ id: 20 + id, time: id * 10, path: `/out/b/s${id}.jpg`, kept: null, added: false }));
    fake.answer("results", (a: { runId: number | null }) =>
      a.runId === 5
        ? { run_id: 5, cut_path: "/out/h1.mp4", cut_run_id: 5, needs_recut: false, asked_seconds: 30, cut_clips: scenes, stills: [] }
        : { run_id: 8, cut_path: null, cut_run_id: 5, needs_recut: false, asked_seconds: null, cut_clips: [], stills });
    await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", stills: 12 }));
    await act(async () => stores.places.update({ selectedRunId: null }));
    await settle();
    await click(button("Remove"));
    expect(text('[data-testid="undo"]')).toBe("Undo drop");
    await click(container.querySelector('[data-tab="stills"]')!);
    expect(text('[data-testid="stills-heading"]')).toBe("2 of 2 stills kept");
    await click(container.querySelector('[data-tab="cut"]')!);
    expect(text('[data-testid="undo"]')).toBe("Undo drop");
    await click(container.querySelector('[data-tab="stills"]')!);
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    expect(commands()).toEqual(["remove_from_cut", "restore_to_cut"]);
    await click(container.querySelector('[data-tab="cut"]')!);
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 2 scenes");
    expect(container.querySelector('[data-testid="undo"]')).toBeNull();
  });

  it("records an edit's undo for its own run only, when another run is shown before it answers", async () => {
    let land = () => undefined as void;
    fake.answer("remove_from_cut", (a: { id: number }) => new Promise((resolve) => (land = () => resolve(setKept(a.id, false)))));
    const results = fake.answers.get("results")!;
    const other = [{ id: 7, start_s: 70, end_s: 80, kept: true, marked: false }];
    fake.answer("results", (args: { runId: number | null }) => ({ ...(results(args) as object), run_id: args.runId ?? 5, ...(args.runId === 6 ? { cut_clips: other } : {}) }));
    await click(button("Remove"));
    await act(async () => stores.places.update({ selectedRunId: 6 }));
    await settle();
    await act(async () => { land(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(commands()).toEqual(["remove_from_cut"]);
    expect(text('[data-testid="scene-meta"]')).toBe("1:10 in the video · 10s · Picked by Tovu");
    expect(container.querySelector('[data-testid="undo"]')).toBeNull();
  });

  // A remake takes the engine from previews being prepared, of this video or another.
  it.each([["the video's own", "h1"], ["another video's", "h2"]])("offers Make while %s previews are made, and holds it while the engine runs a job that may not be pre-empted", async (_, preparing) => {
    fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: true, asked_seconds: 30, cut_clips: scenes, stills: [] }));
    fake.answer("prepare_media", () => new Promise(() => undefined));
    await act(async () => void stores.run.prepare([`/v/${preparing}.mp4`], preparing, true));
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: true, background: false }));
    await act(async () => stores.places.update({ selectedRunId: 5 }));
    await settle();
    const make = () => container.querySelector<HTMLButtonElement>('[data-testid="make-button"]')!;
    expect(stores.run.get().preparing?.fileHash).toBe(preparing);
    expect(make().disabled).toBe(false);
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: false, background: false }));
    expect(make().disabled).toBe(true);
    expect(make().title).toBe("Tovu is busy. Try again when it finishes.");
  });

  it("steps a scene's end from where the step before left it, though that one has not answered", async () => {
    fake.answer("trim_in_cut", (a: { id: number; startS: number; endS: number }) => {
      scenes = scenes.map((s) => (s.id === a.id ? { ...s, start_s: a.startS, end_s: a.endS } : s));
      return null;
    });
    const answerAll = holdNewestFirst("trim_in_cut", "results");
    await click(button("+1s"));
    await click(button("+1s"));
    await answerAll();
    expect(fake.calls.filter((c) => c.command === "trim_in_cut").map((c) => c.args.endS)).toEqual([23, 24]);
    expect(text('[data-testid="scene-meta"]')).toBe("0:10 in the video · 14s · Picked by Tovu");
  });

  describe("each change worked out and taken back on the run's line", () => {
    /** Holds each answer of a command until released, first asked first. */
    function hold(name: string) {
      const held: (() => void)[] = [];
      const answer = fake.answers.get(name)!;
      fake.answer(name, (a: Record<string, unknown>) => new Promise((resolve) => held.push(() => resolve(answer(a)))));
      return async () => {
        fake.answer(name, answer);
        await act(async () => { held.splice(0).forEach((go) => go()); await vi.advanceTimersByTimeAsync(1); });
        await settle();
      };
    }
    const trims = () => fake.answer("trim_in_cut", (a: { id: number; startS: number; endS: number }) => {
      scenes = scenes.map((s) => (s.id === a.id ? { ...s, start_s: a.startS, end_s: a.endS } : s));
      return null;
    });
    const ctrlZ = async () => {
      await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
      await settle();
    };

    it("makes the highlight with a trim asked just before Make", async () => {
      trims();
      fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: true, asked_seconds: 30, cut_clips: scenes, stills: [] }));
      await act(async () => stores.places.update({ selectedRunId: 5 }));
      await settle();
      expect(text('[data-testid="make-button"]')).toMatch(/^Make the highlight/);
      const answerTrim = hold("trim_in_cut");
      await click(button("+1s"));
      await click(container.querySelector('[data-testid="make-button"]')!);
      expect(commands()).toEqual(["trim_in_cut"]);
      await answerTrim();
      expect(commands()).toEqual(["trim_in_cut", "recut"]);
    });

    it("takes back the newest edit asked: +1s answered, Remove, then Ctrl+Z before Remove answers", async () => {
      trims();
      await click(button("+1s"));
      const answerRemove = hold("remove_from_cut");
      await click(button("Remove"));
      await ctrlZ();
      await answerRemove();
      expect(commands()).toEqual(["trim_in_cut", "remove_from_cut", "restore_to_cut"]);
      expect(scenes.find((s) => s.id === 1)).toMatchObject({ kept: true, end_s: 23 });
    });

    it("takes back a removal with the scene as stored when it went out: a step of its end asked just before", async () => {
      trims();
      fake.answer("unmark_in_cut", (a: { id: number }) => ((scenes = scenes.filter((s) => s.id !== a.id)), null));
      fake.answer("add_to_cut", (a: { startS: number; endS: number }) => ((scenes = [...scenes, { id: 9, start_s: a.startS, end_s: a.endS, kept: true, marked: true }]), 9));
      // The user's own moment, as the editor shows it once a step has answered.
      scenes = scenes.map((s) => (s.id === 1 ? { ...s, marked: true } : s));
      await click(button("+1s"));
      expect(text('[data-testid="scene-meta"]')).toBe("0:10 in the video · 13s · Added by you");
      const answerTrim = hold("trim_in_cut");
      await click(button("+1s"));
      await click(button("Remove"));
      await answerTrim();
      await ctrlZ();
      expect(commands()).toEqual(["trim_in_cut", "trim_in_cut", "unmark_in_cut", "add_to_cut"]);
      expect(fake.calls.find((c) => c.command === "add_to_cut")?.args).toEqual({ runId: 5, startS: 10, endS: 24 });
    });

    it("follows a moment of the user's to the id it is added again under: +1s, Remove, then two Ctrl+Z take back both", async () => {
      trims();
      fake.answer("unmark_in_cut", (a: { id: number }) => ((scenes = scenes.filter((s) => s.id !== a.id)), null));
      fake.answer("add_to_cut", (a: { startS: number; endS: number }) => ((scenes = [...scenes, { id: 9, start_s: a.startS, end_s: a.endS, kept: true, marked: true }]), 9));
      scenes = scenes.map((s) => (s.id === 1 ? { ...s, marked: true } : s));
      await click(button("+1s"));
      await click(button("Remove"));
      await ctrlZ();
      await ctrlZ();
      expect(commands()).toEqual(["trim_in_cut", "unmark_in_cut", "add_to_cut", "trim_in_cut"]);
      expect(fake.calls.filter((c) => c.command === "trim_in_cut").pop()?.args).toEqual({ id: 9, startS: 10, endS: 22 });
      expect(scenes.find((s) => s.id === 9)).toMatchObject({ kept: true, start_s: 10, end_s: 22 });
      expect(container.querySelector('[role="alert"]')).toBeNull();
    });

    it("a second Remove of a scene whose removal is on its way does nothing, and two Ctrl+Z take back the removal and the step before", async () => {
      trims();
      await click(button("+1s"));
      const answerRemove = hold("remove_from_cut");
      await click(button("Remove"));
      await click(button("Remove"));
      await answerRemove();
      await ctrlZ();
      await ctrlZ();
      expect(commands()).toEqual(["trim_in_cut", "remove_from_cut", "restore_to_cut", "trim_in_cut"]);
      expect(scenes.find((s) => s.id === 1)).toMatchObject({ kept: true, end_s: 22 });
    });

    it("leaves only the user's moments as stored when it goes out: a scene brought back just before", async () => {
      scenes = [...scenes, { id: 3, start_s: 70, end_s: 80, kept: true, marked: true }];
      await click(button("Remove"));
      const answerBack = hold("restore_to_cut");
      await ctrlZ();
      await click(button("Only my moments"));
      await answerBack();
      expect(scenes.filter((s) => s.kept !== false).map((s) => s.id)).toEqual([3]);
    });
  });

  it("keeps the scene the user is on across a look at Made, and a deleted project takes it with it", async () => {
    const title = () => text('[data-testid="scene-title"]');
    await act(async () => void shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowRight" })));
    await settle();
    expect(title()).toBe("The moment at 0:40");
    await act(async () => stores.places.showFace("results"));
    await act(async () => stores.places.showFace("timeline"));
    await settle();
    expect(title()).toBe("The moment at 0:40");
    await act(async () => projectDeleted(stores, "h1"));
    await act(async () => void (await stores.places.openProject("h1")));
    await act(async () => stores.places.showFace("timeline"));
    await settle();
    expect(title()).toBe("we made it to the top at last");
  });

  it("shows the scenes as the last edit left them when an earlier edit's reading answers last", async () => {
    const answerAll = holdNewestFirst("results");
    await click(button("Remove"));
    await act(async () => void shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowRight" })));
    await settle();
    await click(button("Remove"));
    await answerAll();
    expect(scenes.map((s) => s.kept)).toEqual([false, false]);
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 0 scenes");
  });

  it("takes nothing back with Ctrl+Z while the highlight is being made", async () => {
    fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: true, asked_seconds: 30, cut_clips: scenes, stills: [] }));
    await click(button("Remove"));
    fake.answer("recut", () => new Promise(() => undefined));
    await click(container.querySelector('[data-testid="make-button"]')!);
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    expect(commands()).toEqual(["remove_from_cut", "recut"]);
  });

  it("replaces a scene and undoes it by removing the replacement and restoring the scene", async () => {
    await click(button("Swap it for Tovu's next best moment"));
    expect(text('[data-testid="scene-meta"]')).toBe("1:00 in the video · 6s · Picked by Tovu");
    expect(text('[data-testid="undo"]')).toBe("Undo replace");
    await click(container.querySelector('[data-testid="undo"]')!);
    expect(commands()).toEqual(["replace_in_cut", "remove_from_cut", "restore_to_cut"]);
    expect(Array.from(container.querySelectorAll("[data-scene]")).map((e) => e.getAttribute("data-scene"))).toEqual(["1", "2"]);
  });

  it("Undo names what it takes back: it waits while a newer change is on its way", async () => {
    await click(button("Remove"));
    expect(text('[data-testid="undo"]')).toBe("Undo drop");
    await act(async () => void shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowRight" })));
    await settle();
    const answerAll = holdNewestFirst("replace_in_cut");
    await click(button("Swap it for Tovu's next best moment"));
    const undo = container.querySelector<HTMLButtonElement>('[data-testid="undo"]')!;
    expect(undo.textContent).toBe("Undo drop");
    expect(undo.disabled).toBe(true);
    await click(undo);
    expect(commands()).toEqual(["remove_from_cut", "replace_in_cut"]);
    await answerAll();
    expect(text('[data-testid="undo"]')).toBe("Undo replace");
    await click(container.querySelector('[data-testid="undo"]')!);
    expect(fake.calls.filter((c) => /_cut$/.test(c.command)).slice(2).map((c) => [c.command, c.args.id])).toEqual([["remove_from_cut", 3], ["restore_to_cut", 2]]);
  });

  it("brings back a dropped scene from the add panel and selects it", async () => {
    await click(button("Remove"));
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 1 scene");
    await click(button("Add a scene"));
    expect(text('[data-testid="add-panel"]')).toContain("0:10 · 12s");
    await click(Array.from(container.querySelectorAll('[data-testid="add-panel"] button')).find((b) => b.textContent?.includes("0:10")));
    expect(container.querySelector('[data-testid="add-panel"]')).toBeNull();
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 2 scenes");
    expect(text('[data-testid="scene-meta"]')).toBe("0:10 in the video · 12s · Picked by Tovu");
    expect(text('[data-testid="undo"]')).toBe("Undo bring back");
    await click(button("Add a scene"));
    expect(text('[data-testid="add-panel"]')).toContain("Every moment Tovu found is in the highlight.");
  });

  it("a look through the video ends when a stretch is dragged in or another scene is chosen", async () => {
    fake.answer("add_to_cut", (a: { startS: number; endS: number }) => {
      scenes = [...scenes, { id: 9, start_s: a.startS, end_s: a.endS, kept: true, marked: true }];
      return 9;
    });
    const area = container.querySelector('[data-widget="whole-video-timeline"] .cursor-crosshair') as HTMLElement;
    // 1200 px for the 120 s video: ten pixels a second.
    vi.spyOn(area, "getBoundingClientRect").mockReturnValue({ left: 0, width: 1200, top: 0, height: 64, right: 1200, bottom: 64, x: 0, y: 0, toJSON: () => ({}) });
    const pointer = async (type: string, x: number, button = 0) => {
      await act(async () => void area.dispatchEvent(new MouseEvent(type, { bubbles: true, button, clientX: x })));
    };
    const badge = () => text('[data-testid="player-badge"]');

    await pointer("pointerdown", 700);
    await pointer("pointermove", 800);
    expect(badge()).toBe("Looking at 1:20");
    await pointer("pointerup", 800);
    await settle();
    expect(fake.calls.find((c) => c.command === "add_to_cut")?.args).toEqual({ runId: 5, startS: 70, endS: 80 });
    expect(badge()).toBe("Scene 3 of 3");
    expect(container.querySelector("[data-scrub]")).toBeNull();

    await pointer("pointerdown", 300, 2);
    await pointer("pointerup", 300, 2);
    expect(badge()).toBe("Looking at 0:30");
    await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowLeft" })));
    expect(badge()).toBe("Scene 2 of 3");
    expect(container.querySelector("[data-scrub]")).toBeNull();
  });

  it("with a long recording's hundreds of scenes, draws a few of the row, always the chosen one, and the player's bar as one track", async () => {
    scenes = Array.from({ length: 300 }, (_, i) => ({ id: 100 + i, start_s: i * 30 + 2, end_s: i * 30 + 8, kept: true, marked: false }));
    // Any edit reads the results again.
    await click(button("Remove"));
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 300 scenes");
    const drawn = () => Array.from(container.querySelectorAll("[data-scene]"), (b) => b.getAttribute("data-scene"));
    expect(drawn().length).toBeLessThan(60);
    expect(container.querySelectorAll('[data-widget="whole-video-timeline"] [data-block]')).toHaveLength(300);

    // Choosing a scene far along the row from its block on the whole video draws it, pressed.
    await click(container.querySelector('[data-widget="whole-video-timeline"] [data-block][aria-label^="The moment at 2:00:02"]') ?? undefined);
    expect(text('[data-testid="player-badge"]')).toBe("Scene 241 of 300");
    expect(drawn()).toContain("340");
    expect(container.querySelector('[data-scene="340"]')?.getAttribute("aria-pressed")).toBe("true");
    await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowRight" })));
    expect(container.querySelector('[data-scene="341"]')?.getAttribute("aria-pressed")).toBe("true");
    // Keys pressed faster than the editor is drawn each move on from the one before, and leave the page unscrolled.
    const keys = ["ArrowRight", "ArrowRight", "ArrowRight", "ArrowLeft"].map((key) => new KeyboardEvent("keydown", { key, cancelable: true }));
    await act(async () => keys.forEach((k) => shortcuts.dispatch(k)));
    expect(container.querySelector('[data-scene="343"]')?.getAttribute("aria-pressed")).toBe("true");
    expect(keys.every((k) => k.defaultPrevented)).toBe(true);
    expect(container.querySelector('[data-testid="scene-track"]')).not.toBeNull();
  });

  it("shows a reload's failure after an edit over the scenes already shown, until dismissed", async () => {
    fake.fail("results", "Tovu couldn't read this video's highlight.");
    await click(button("Remove"));
    expect(text('[data-testid="highlight-status"]')).toContain("Tovu couldn't read this video's highlight.");
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 2 scenes");
    await click(button("Dismiss"));
    expect(container.querySelector('[data-testid="highlight-status"]')).toBeNull();
  });

  it("shows a reload's failure over a video not made yet", async () => {
    fake.answer("results", () => ({ run_id: null, cut_path: null, needs_recut: false, asked_seconds: null, cut_clips: [], stills: [] }));
    await act(async () => stores.places.update({ selectedRunId: 4 }));
    await settle();
    expect(container.querySelector('[data-screen="highlight"] h2')?.textContent).toBe("Not made yet.");
    fake.fail("results", "Tovu couldn't read this video's highlight.");
    await act(async () => stores.places.update({ selectedRunId: 6 }));
    await settle();
    expect(text('[role="alert"]')).toBe("Tovu couldn't read this video's highlight.");
  });

  it("shows a failed edit's text and reads the results again", async () => {
    fake.fail("remove_from_cut", "Tovu couldn't find that moment.");
    const reads = fake.calls.filter((c) => c.command === "results").length;
    await click(button("Remove"));
    expect(text('[data-testid="highlight-status"]')).toContain("Tovu couldn't find that moment.");
    expect(fake.calls.filter((c) => c.command === "results").length).toBe(reads + 1);
    expect(container.querySelector('[data-testid="undo"]')).toBeNull();
  });

  it("says an edit that fails after the user left the editor when they come back", async () => {
    let refuse = () => undefined as void;
    fake.answer("remove_from_cut", () => new Promise((_resolve, reject) => (refuse = () => reject("Tovu couldn't find that moment."))));
    await click(button("Remove"));
    await act(async () => stores.places.goHome());
    await settle();
    await act(async () => { refuse(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(container.querySelector('[data-testid="highlight-status"]')).toBeNull();
    await act(async () => void (await stores.places.openProject("h1")));
    await act(async () => stores.places.showFace("timeline"));
    await settle();
    expect(text('[data-testid="highlight-status"]')).toContain("Tovu couldn't find that moment.");
  });

  it.each(["stills", "results"] as const)("says an edit that fails once the user is back from %s at once, on the editor they are on", async (face) => {
    await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", stills: 12 }));
    await settle();
    for (const command of ["remove_from_cut", "recut"]) {
      let refuse = () => undefined as void;
      fake.answer(command, () => new Promise((_resolve, reject) => (refuse = () => reject(`Tovu couldn't ${command}.`))));
      if (command === "recut") {
        fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: true, asked_seconds: 30, cut_clips: scenes, stills: [] }));
        await act(async () => stores.places.showFace("results"));
        await act(async () => stores.places.showFace("timeline"));
        await settle();
        await click(container.querySelector('[data-testid="make-button"]')!);
      } else await click(button("Remove"));
      if (face === "stills") {
        await click(container.querySelector('[data-tab="stills"]')!);
        await click(container.querySelector('[data-tab="cut"]')!);
      } else {
        await act(async () => stores.places.showFace(face));
        await settle();
        await act(async () => stores.places.showFace("timeline"));
        await settle();
      }
      await act(async () => { refuse(); await vi.advanceTimersByTimeAsync(1); });
      await settle();
      expect(text('[data-testid="highlight-status"]')).toContain(`Tovu couldn't ${command}.`);
      await click(button("Dismiss"));
    }
  });

  it("says a logo corner the settings refuse was not saved, and why, on the look's sheet", async () => {
    fake.answer("set_clip_style", (a: { style: object }) => ({ clip_style: a.style }));
    await act(async () => void (await stores.clipStyle.changeStyle({ logo: "/home/u/logo.png", logoCorner: "bottom-right" })));
    fake.fail("set_clip_style", "Tovu couldn't write its settings.");
    await click(container.querySelector('[data-testid="look-button"]')!);
    await sheetTab("Extras");
    await click(sheet().querySelector('[aria-label="Logo, top left"]')!);
    expect(sheet().querySelector('[role="alert"]')?.textContent).toBe("That didn't save. Tovu couldn't write its settings.");
    expect(stores.clipStyle.effectiveStyle().logoCorner).toBe("bottom-right");
  });

  it.each(["cancelled", "yielded"])("a remake that ends %s is no error and stays on Keep", async (detail) => {
    fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: true, asked_seconds: 30, cut_clips: scenes, stills: [] }));
    await click(button("Remove"));
    recut = { ok: false, code: null, detail };
    expect(text('[data-testid="make-button"]')).toMatch(/^Make the highlight/);
    await click(container.querySelector('[data-testid="make-button"]')!);
    expect(commands()).toContain("recut");
    expect(container.querySelector('[data-testid="highlight-status"]')).toBeNull();
    expect(stores.places.get().face).toBe("timeline");
    expect(stores.run.get().busyJob).toBeNull();
  });

  it("a remake that fails shows why; one that works goes to Made", async () => {
    fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: true, asked_seconds: 30, cut_clips: scenes, stills: [] }));
    await click(button("Remove"));
    recut = { ok: false, code: 1, detail: null };
    await click(container.querySelector('[data-testid="make-button"]')!);
    expect(text('[data-testid="highlight-status"]')).toContain("The highlight could not be made. Try again.");
    recut = { ok: true, code: 0, detail: null };
    await click(container.querySelector('[data-testid="make-button"]')!);
    expect(stores.places.get().face).toBe("results");
  });

  describe("what belongs to the video outlives the editor's tab", () => {
    const needsRecut = () => fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: true, asked_seconds: 30, cut_clips: scenes, stills: [] }));
    const holdRecut = () => {
      let end: (outcome: unknown) => void = () => undefined;
      fake.answer("recut", () => new Promise((resolve) => (end = resolve)));
      return async (outcome: unknown) => {
        await act(async () => { end(outcome); await vi.advanceTimersByTimeAsync(1); });
        await settle();
      };
    };
    const tab = (name: string) => click(container.querySelector(`[data-tab="${name}"]`)!);
    beforeEach(async () => {
      await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source", stills: 12 }));
      await settle();
    });

    it("keeps a look changed but not made across a look at the stills", async () => {
      await click(container.querySelector('[data-testid="look-button"]')!);
      await sheetTab("Reframe");
      await sheetButton("1:1");
      await click(button("Close (Esc)"));
      await tab("stills");
      await tab("cut");
      await click(container.querySelector('[data-testid="make-button"]')!);
      expect(fake.calls.find((c) => c.command === "recut")?.args).toMatchObject({ look: { shape: "1:1" } });
    });

    it("holds the scenes while a remake asked before a look at the stills is on its way", async () => {
      needsRecut();
      await click(button("Remove"));
      const endRecut = holdRecut();
      await click(container.querySelector('[data-testid="make-button"]')!);
      await tab("stills");
      await tab("cut");
      await click(button("Restore") ?? button("Remove"));
      expect(commands()).toEqual(["remove_from_cut", "recut"]);
      await endRecut({ ok: true, code: 0, detail: null });
    });

    it("a remake that ends after another video was opened leaves that video's face alone", async () => {
      needsRecut();
      await click(button("Remove"));
      const endRecut = holdRecut();
      await click(container.querySelector('[data-testid="make-button"]')!);
      fake.answer("timeline", { file_hash: "h2", source_file: "/v/h2.mp4", duration_s: 60, run_id: null, segments: [] });
      fake.answer("probe_video", { file_hash: "h2", path: "/v/h2.mp4", name: "h2.mp4", duration_s: 60, width: 1920, height: 1080 });
      await act(async () => void (await stores.places.openProject("h2")));
      await settle();
      const face = stores.places.get().face;
      await endRecut({ ok: true, code: 0, detail: null });
      expect(stores.places.openHash()).toBe("h2");
      expect(stores.places.get().face).toBe(face);
    });

    it("says a remake that fails after the user left when they come back", async () => {
      needsRecut();
      await click(button("Remove"));
      const endRecut = holdRecut();
      await click(container.querySelector('[data-testid="make-button"]')!);
      await act(async () => stores.places.goHome());
      await settle();
      await endRecut({ ok: false, code: 1, detail: null });
      await act(async () => void (await stores.places.openProject("h1")));
      await act(async () => stores.places.showFace("timeline"));
      await settle();
      expect(text('[data-testid="highlight-status"]')).toContain("The highlight could not be made. Try again.");
    });
  });

  it("a changed look is sent with the remake and stored in the answers once made", async () => {
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source" }));
    await click(container.querySelector('[data-testid="look-button"]')!);
    await click(Array.from(container.querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith("Reframe")));
    await click(Array.from(container.querySelectorAll('[data-testid="highlight-sheet"] button')).find((b) => b.textContent?.includes("1:1")));
    expect(text('[data-testid="highlight-sheet"]')).toContain("Changed since made");
    expect(text('[data-testid="look-summary"]')).toBe("Nothing added yet · not made yet");
    await click(button("Close (Esc)"));
    expect(container.querySelector('[data-testid="highlight-sheet"]')).toBeNull();
    await click(container.querySelector('[data-testid="make-button"]')!);
    const sent = fake.calls.find((c) => c.command === "recut")!.args as { look: Record<string, unknown> };
    expect(sent.look).toMatchObject({ shape: "1:1", captions: "none" });
    expect(JSON.parse(localStorage.getItem("tovu-one-project:h1")!)).toMatchObject({ cutShape: "1:1", cutLook: { shape: "1:1" } });
    expect(stores.places.get().face).toBe("results");
  });

  it("shows and sends the voice slid last when the look is written afresh while the user slides", async () => {
    fake.answer("music_tracks", []);
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source" }));
    // The settings the editor reads when it opens come back only when the test lets them: their
    // answer writes the look afresh, here after the user has started sliding.
    let answerSettings = () => undefined as void;
    fake.answer("settings", () => new Promise((resolve) => (answerSettings = () => resolve({ onboarded: true }))));
    await act(async () => stores.places.showFace("results"));
    await act(async () => stores.places.showFace("timeline"));
    await settle();
    const slider = () => container.querySelector<HTMLInputElement>('[data-testid="highlight-sheet"] input[aria-label="Voice"]')!;
    const slide = (value: number) => act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(slider(), String(value));
      slider().dispatchEvent(new Event("input", { bubbles: true }));
    });

    await click(container.querySelector('[data-testid="look-button"]')!);
    await click(Array.from(container.querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith("Sound")));
    slide(80);
    await act(async () => { await vi.advanceTimersByTimeAsync(350); });
    slide(60);
    await act(async () => { answerSettings(); await vi.advanceTimersByTimeAsync(1); });
    expect(slider().value).toBe("60");
    await act(async () => { await vi.advanceTimersByTimeAsync(350); });
    expect(slider().value).toBe("60");
    expect(text('[data-testid="highlight-sheet"]')).toContain("60%");

    await click(button("Close (Esc)"));
    await click(container.querySelector('[data-testid="make-button"]')!);
    const sent = fake.calls.find((c) => c.command === "recut")!.args as { look: { music: Record<string, unknown> } };
    expect(sent.look.music).toMatchObject({ voice: 60 });
  });

  // The settings read on opening turn on the clip style's captions ("pop") for a look the
  // answers do not hold; the user changes the sheet before that answer lands.
  it.each([
    {
      changed: "the shape and the progress bar",
      change: async () => {
        await sheetTab("Reframe");
        await sheetButton("1:1");
        await sheetTab("Extras");
        await click(container.querySelector('[data-testid="highlight-sheet"] [role="switch"][aria-label="Progress bar"]') ?? undefined);
      },
      shown: { Captions: "Word pop", Reframe: "1:1", Extras: "1 on" },
      sent: { captions: "pop", shape: "1:1", progressBar: true, frame: "fit" },
    },
    {
      changed: "the captions",
      change: async () => {
        await sheetTab("Captions");
        await sheetButton("Plain");
      },
      shown: { Captions: "Plain", Reframe: "As shot", Extras: "None" },
      sent: { captions: "plain", shape: "source", progressBar: false },
    },
  ])("keeps $changed changed before the settings answer lands, and takes the rest from it", async ({ change, shown, sent }) => {
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source" }));
    let answerSettings = () => undefined as void;
    fake.answer("settings", () => new Promise((resolve) => (answerSettings = () => resolve({ onboarded: true, advanced: { captions: true }, clip_style: { captions: "pop" } }))));
    // The look starts again on opening.
    await act(async () => void (await stores.places.openProject("h1")));
    await act(async () => stores.places.showFace("timeline"));
    await settle();
    await click(container.querySelector('[data-testid="look-button"]')!);
    await change();
    await act(async () => { answerSettings(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(sheetSummaries()).toMatchObject(shown);
    expect(await lookMade()).toMatchObject(sent);
  });
});

// What the user did not change on the look's sheet follows the answers and the settings as
// they are now, within one opening of the video: Set up started again with another shape,
// or captions in the picture turned on in the settings.
describe("the look the editor starts from", () => {
  const word = (k: string) => container.querySelector<HTMLElement>(`[data-word="${k}"]`)!;
  const inPanel = async (panel: string, row: string, label: string) => {
    const region = container.querySelector(`[role="region"][aria-label="${panel}"]`)!;
    const line = Array.from(region.querySelectorAll("div")).find((d) => d.firstChild?.textContent === row)!;
    await click(Array.from(line.querySelectorAll("button")).find((b) => b.textContent === label));
  };
  const openSheet = async () => {
    await act(async () => stores.places.showFace("timeline"));
    await settle();
    await click(container.querySelector('[data-testid="look-button"]')!);
  };

  it.each([
    {
      source: "a shape Set up stored as it started again",
      change: async () => {
        fake.answer("run_pipeline", { ok: true, code: 0, detail: null });
        await act(async () => stores.places.showFace("setup"));
        await settle();
        await click(word("cut"));
        await inPanel("The highlight", "Shape", "9:16");
        await click(container.querySelector('[data-testid="setup-start"]')!);
        expect(fake.calls.find((c) => c.command === "run_pipeline")!.args).toMatchObject({ format: "9:16" });
      },
      shown: { Captions: "None", Reframe: "9:16" },
      pick: ["Captions", "Plain"],
      sent: { captions: "plain", shape: "9:16" },
    },
    {
      source: "captions in the picture turned on in the settings",
      change: async () => {
        let settings: Record<string, unknown> = { onboarded: true, advanced: { captions: false } };
        fake.answer("settings", () => settings);
        fake.answer("set_advanced", (a: { advanced: Record<string, unknown> }) => (settings = { ...settings, advanced: a.advanced }));
        fake.answer("cache_size", 0).answer("social_connections", []).answer("open_platforms", []);
        act(() => stores.overlays.openSettings("new"));
        await settle();
        const dialog = container.querySelector('[role="dialog"][aria-label="Settings"]')!;
        await click(dialog.querySelector<HTMLElement>('[data-block="cut"] button[aria-expanded]')!);
        await click(dialog.querySelector('[role="switch"][aria-label="Captions in the picture"]')!);
        act(() => stores.overlays.closeSettings());
        await settle();
      },
      shown: { Captions: "Bold", Reframe: "As shot" },
      pick: ["Reframe", "1:1"],
      sent: { captions: "bold", shape: "1:1" },
    },
  ])("follows $source since the video was opened, under what the user changed", async ({ change, shown, pick, sent }) => {
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source", startedAt: "1", cutMadeAt: "2" }));
    await act(async () => void (await stores.places.openProject("h1")));
    await openSheet();
    expect(sheetSummaries()).toMatchObject({ Captions: "None", Reframe: "As shot" });
    await click(button("Close (Esc)"));
    await change();
    await openSheet();
    expect(sheetSummaries()).toMatchObject(shown);
    expect(text('[data-testid="look-summary"]')).not.toContain("not made yet");
    await sheetTab(pick[0]);
    await sheetButton(pick[1]);
    expect(await lookMade()).toMatchObject(sent);
    expect(stores.answers.of("h1", null)).toMatchObject({ cutShape: sent.shape, cutLook: sent });
  });

  it("takes a shape Set up stored after the user's own, and keeps one the user picks after", async () => {
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source", startedAt: "1", cutMadeAt: "2" }));
    fake.answer("run_pipeline", { ok: true, code: 0, detail: null });
    await act(async () => void (await stores.places.openProject("h1")));
    await openSheet();
    await sheetTab("Reframe");
    await sheetButton("1:1");
    await click(button("Close (Esc)"));
    await act(async () => stores.places.showFace("setup"));
    await settle();
    await click(word("cut"));
    await inPanel("The highlight", "Shape", "16:9");
    await click(container.querySelector('[data-testid="setup-start"]')!);
    await openSheet();
    expect(sheetSummaries()).toMatchObject({ Reframe: "16:9" });
    await sheetTab("Reframe");
    await sheetButton("9:16");
    expect(await lookMade()).toMatchObject({ shape: "9:16" });
  });

  /** Picks the highlight's shape 9:16 on Set up without starting, then 1:1 on the look's sheet. */
  async function pickOnSetUpThenOnTheSheet() {
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source", startedAt: "1", cutMadeAt: "2" }));
    await act(async () => void (await stores.places.openProject("h1")));
    await act(async () => stores.places.showFace("setup"));
    await settle();
    await click(word("cut"));
    await inPanel("The highlight", "Shape", "9:16");
    await openSheet();
    await sheetTab("Reframe");
    await sheetButton("1:1");
  }

  /** The highlight's shape Set up shows as picked. */
  async function setUpShape() {
    await act(async () => stores.places.showFace("setup"));
    await settle();
    if (!container.querySelector('[role="region"][aria-label="The highlight"]')) await click(word("cut"));
    const shape = Array.from(container.querySelectorAll('[role="region"][aria-label="The highlight"] button')).find((b) => b.getAttribute("aria-pressed") === "true" && /^(As shot|9:16|1:1|16:9)$/.test(b.textContent ?? ""));
    return shape?.textContent;
  }

  /** Makes the highlight again in 1:1, its remake held: gives what ends it. */
  async function remakeIn1to1(answers: Partial<ProjectAnswers>) {
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source", ...answers }));
    let answerRecut = (_outcome: unknown) => undefined as void;
    fake.answer("recut", () => new Promise((resolve) => (answerRecut = resolve)));
    await act(async () => void (await stores.places.openProject("h1")));
    await openSheet();
    await sheetTab("Reframe");
    await sheetButton("1:1");
    await click(button("Close (Esc)"));
    await click(container.querySelector('[data-testid="make-button"]')!);
    return async () => {
      await act(async () => { answerRecut({ ok: true, code: 0, detail: null }); await vi.advanceTimersByTimeAsync(1); });
      await settle();
    };
  }

  it("keeps a change made while a remake is on its way over the look that remake stores", async () => {
    const remade = await remakeIn1to1({});
    await click(container.querySelector('[data-testid="look-button"]')!);
    await sheetTab("Captions");
    await sheetButton("Plain");
    await click(button("Close (Esc)"));
    await remade();
    expect(stores.answers.of("h1", null)).toMatchObject({ cutShape: "1:1", cutLook: { shape: "1:1", captions: "none" } });
    await openSheet();
    expect(sheetSummaries()).toMatchObject({ Captions: "Plain", Reframe: "1:1" });
    expect(text('[data-testid="look-summary"]')).toBe("captions · not made yet");
  });

  it("a shape picked on Set up while a remake in another shape is on its way stays the one shown and made", async () => {
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    const remade = await remakeIn1to1({ startedAt: "1", cutMadeAt: "2" });
    await act(async () => stores.places.showFace("setup"));
    await settle();
    await click(word("cut"));
    await inPanel("The highlight", "Shape", "9:16");
    // The remake lands and notes the shape it was made in.
    await remade();
    expect(stores.answers.of("h1", null)).toMatchObject({ cutShape: "1:1" });
    expect(await setUpShape()).toBe("9:16");
    await click(container.querySelector('[data-testid="setup-start"]')!);
    expect(fake.calls.find((c) => c.command === "run_pipeline")!.args).toMatchObject({ format: "9:16", look: { shape: "9:16" } });
  });

  it("a look made on the sheet after a shape picked on Set up is the one Set up then shows and makes", async () => {
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    await pickOnSetUpThenOnTheSheet();
    expect(await lookMade()).toMatchObject({ shape: "1:1" });
    expect(stores.answers.of("h1", null)).toMatchObject({ cutShape: "1:1" });
    expect(await setUpShape()).toBe("1:1");
    await click(container.querySelector('[data-testid="setup-start"]')!);
    expect(fake.calls.find((c) => c.command === "run_pipeline")!.args).toMatchObject({ format: "1:1", look: { shape: "1:1" } });
  });

  it("a remake that fails leaves a shape picked on Set up before it in force", async () => {
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    recut = { ok: false, code: 1, detail: "The engine stopped." };
    await pickOnSetUpThenOnTheSheet();
    await lookMade();
    expect(await setUpShape()).toBe("9:16");
  });
});

describe("the highlight sheet's sound", () => {
  const song = { id: "own-1", title: "Song", artist: null, mood: null, licence: null, path: "/home/u/.tovu/song.mp3", mine: true };
  // The copy of a track (or its removal) answers only when the test lets it; the user goes to
  // Reframe meanwhile and picks 1:1, then slides the voice on Sound.
  it.each([
    {
      done: "added",
      music: null,
      start: async () => {
        fake.dialogAnswer = "/home/u/song.mp3";
        await sheetButton("Add your own");
      },
      command: "add_music",
      answer: song,
      tracksAfter: [song],
      shown: { Reframe: "1:1", Sound: "Song" },
      sent: { shape: "1:1", music: { track: "own-1", voice: 60 } },
    },
    {
      done: "removed",
      music: { track: "own-1", parts: [], voice: 100, music: 35, duck: true },
      start: () => sheetButton("Remove Tovu's copy of this track"),
      command: "remove_music",
      answer: null,
      tracksAfter: [],
      shown: { Reframe: "1:1", Sound: "Original" },
      sent: { shape: "1:1", music: { track: null, voice: 60 } },
    },
  ])("a track $done late leaves the look changed meanwhile", async ({ music, start, command, answer, tracksAfter, shown, sent }) => {
    let tracks: unknown[] = music ? [song] : [];
    fake.answer("music_tracks", () => tracks);
    await stores.musicTracks.reload();
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", cutShape: "source", ...(music ? { cutLook: { music } } : {}) }));
    let land = () => undefined as void;
    fake.answer(command, () => new Promise((resolve) => (land = () => { tracks = tracksAfter; resolve(answer); })));
    await act(async () => stores.places.showFace("results"));
    await act(async () => stores.places.showFace("timeline"));
    await settle();
    await click(container.querySelector('[data-testid="look-button"]')!);
    await sheetTab("Sound");
    await start();
    await sheetTab("Reframe");
    await sheetButton("1:1");
    // Back on Sound, a new panel: the voice slid there is saved before the track lands.
    await sheetTab("Sound");
    const voice = sheet().querySelector<HTMLInputElement>('input[aria-label="Voice"]')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(voice, "60");
      voice.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => { await vi.advanceTimersByTimeAsync(350); });
    await act(async () => { land(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(sheetSummaries()).toMatchObject(shown);
    expect(await lookMade()).toMatchObject(sent);
  });
});

describe("the highlight editor's player", () => {
  it("glides from the old shape to the new one when the look's shape changes", async () => {
    const animate = vi.fn();
    Object.assign(HTMLElement.prototype, { animate });
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const width = this.dataset.glide ? 520 * Number(this.style.aspectRatio) : 0;
      return { left: 0, top: 0, width, height: 520, right: width, bottom: 520, x: 0, y: 0 } as DOMRect;
    });
    await click(container.querySelector('[data-testid="look-button"]')!);
    await click(Array.from(container.querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith("Reframe")));
    await click(Array.from(container.querySelectorAll('[data-testid="highlight-sheet"] button')).find((b) => b.textContent?.includes("1:1")));
    expect(animate).toHaveBeenCalledTimes(1);
    expect(animate.mock.calls[0][0][0].transform).toBe(`translate(0px, 0px) scale(${16 / 9}, 1)`);
    delete (HTMLElement.prototype as { animate?: unknown }).animate;
  });
});

describe("the stills tab", () => {
  let stills: { id: number; time: number; path: string; kept: boolean | null; added: boolean }[];

  beforeEach(async () => {
    stills = [1, 2, 3].map((id) => ({ id, time: id * 10, path: `/out/s${id}.jpg`, kept: null, added: false }));
    const setStill = (id: number, kept: boolean) => {
      stills = stills.map((s) => (s.id === id ? { ...s, kept } : s));
      return null;
    };
    fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", cut_clips: scenes, stills }));
    fake.answer("remove_still", (a: { id: number }) => setStill(a.id, false));
    fake.answer("restore_still", (a: { id: number }) => setStill(a.id, true));
    await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make: "cut", stills: 12 }));
    await settle();
    await click(container.querySelector('[data-tab="stills"]')!);
  });

  it("keeps the highlight's undo across a look at the stills, where Ctrl+Z takes back a scene edit too", async () => {
    await click(container.querySelector('[data-tab="cut"]')!);
    await click(button("Remove"));
    await click(container.querySelector('[data-tab="stills"]')!);
    await click(container.querySelector('[data-tab="cut"]')!);
    expect(text('[data-testid="undo"]')).toBe("Undo drop");
    await click(container.querySelector('[data-tab="stills"]')!);
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    expect(commands()).toEqual(["remove_from_cut", "restore_to_cut"]);
    await click(container.querySelector('[data-tab="cut"]')!);
    expect(container.querySelector('[data-testid="undo"]')).toBeNull();
    expect(text('[data-testid="highlight-heading"]')).toBe("Highlight, 2 scenes");
  });

  it("comes back to the still the user was on after a look at the highlight, and to its place when a swap took it", async () => {
    const line = () => text('[data-testid="still-line"]');
    await click(container.querySelectorAll('[data-screen="stills"] button[title]')[2]);
    const third = line();
    expect(third).toMatch(/^Still 3 of 3 · /);
    await click(container.querySelector('[data-tab="cut"]')!);
    await click(container.querySelector('[data-tab="stills"]')!);
    expect(line()).toBe(third);
    // The still it was on is gone (swapped for another at its place): the place holds.
    stills = stills.map((s) => (s.id === 3 ? { ...s, id: 9, time: 35, path: "/out/s9.jpg" } : s));
    await click(container.querySelector('[data-tab="cut"]')!);
    await click(container.querySelector('[data-tab="stills"]')!);
    expect(container.querySelector('[data-screen="stills"] img')?.getAttribute("src")).toContain("s9.jpg");
  });

  it("shows a reload's failure after a drop over the stills already shown", async () => {
    fake.fail("results", "Tovu couldn't read this video's stills.");
    await click(button("Drop"));
    expect(text('[role="alert"]')).toContain("Tovu couldn't read this video's stills.");
    expect(text('[data-testid="stills-heading"]')).toBe("3 of 3 stills kept");
  });

  it("shows the stills as the last drop left them when an earlier drop's reading answers last", async () => {
    const answerAll = holdNewestFirst("results");
    await click(button("Drop"));
    await click(button("Drop"));
    await answerAll();
    expect(stills.map((s) => s.kept)).toEqual([false, false, null]);
    expect(text('[data-testid="stills-heading"]')).toBe("1 of 3 stills kept");
  });

  it.each([false, true])("says a drop that fails after a look at the highlight when the stills are shown again (back before its answer, said at once: %s)", async (backFirst) => {
    let refuse = () => undefined as void;
    fake.answer("remove_still", () => new Promise((_resolve, reject) => (refuse = () => reject("Tovu couldn't drop that still."))));
    await click(button("Drop"));
    await click(container.querySelector('[data-tab="cut"]')!);
    if (backFirst) await click(container.querySelector('[data-tab="stills"]')!);
    await act(async () => { refuse(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    if (!backFirst) {
      // Not on the highlight: a still's failure is said with the stills.
      expect(text('[role="alert"]')).not.toContain("Tovu couldn't drop that still.");
      await click(container.querySelector('[data-tab="stills"]')!);
    }
    expect(text('[role="alert"]')).toContain("Tovu couldn't drop that still.");
  });

  it("shows a swap on its way after a look at the highlight, and takes no second one", async () => {
    let finish: (outcome: unknown) => void = () => undefined;
    fake.answer("restill", () => new Promise((resolve) => (finish = resolve)));
    await click(button("Swap"));
    await click(container.querySelector('[data-tab="cut"]')!);
    await click(container.querySelector('[data-tab="stills"]')!);
    expect(button("Swapping…")?.disabled).toBe(true);
    await act(async () => finish({ ok: true, code: 0, detail: null }));
    await settle();
    expect(button("Swap")).toBeTruthy();
    expect(fake.calls.filter((c) => c.command === "restill")).toHaveLength(1);
  });

  it("holds Swap while the engine runs a job that won't give way, and lets a refusal's line go once it no longer holds", async () => {
    const engine = (running: boolean, yieldable = false) => act(async () => fake.emit("tovu://engine", { running, yieldable, background: false }));
    const swap = () => button("Swap")!;
    await engine(true);
    expect([swap().disabled, swap().title]).toEqual([true, "Tovu is busy. Try again when it finishes."]);
    // Previews being prepared give way to it.
    await engine(true, true);
    expect(swap().disabled).toBe(false);
    // A job that began as it was pressed: the refusal is said while that job runs, and goes with it.
    fake.fail("restill", refusal("busy", "Tovu is already working on something."));
    await engine(false);
    await click(swap());
    await engine(true);
    expect(text('[role="alert"]')).toContain("Tovu is already working on something.");
    await engine(false);
    expect(container.querySelector('[role="alert"]')).toBeNull();
    expect(swap().disabled).toBe(false);
  });

  it("drops a still and moves on, keeps it again, and swaps one at a time", async () => {
    expect(text('[data-testid="stills-heading"]')).toBe("3 of 3 stills kept");
    await click(button("Drop"));
    expect(text('[data-testid="stills-heading"]')).toBe("2 of 3 stills kept");
    // The button counts the run's stills, as the heading's second number does.
    expect(text('[data-testid="make-button"]')).toBe("See Made →3 stills");
    expect(text('[data-testid="still-line"]')).toBe("Still 2 of 3 · 0:20 in the video · Picked by Tovu");
    await click(button("Still 1, at 0:10"));
    expect(text('[data-testid="still-mark"]')).toBe("×");
    await click(button("Keep"));
    expect(text('[data-testid="stills-heading"]')).toBe("3 of 3 stills kept");
    let finish: (outcome: unknown) => void = () => undefined;
    fake.answer("restill", () => new Promise((resolve) => (finish = resolve)));
    await click(button("Swap"));
    expect(button("Swapping…")?.disabled).toBe(true);
    await act(async () => finish({ ok: false, code: null, detail: "yielded" }));
    await settle();
    expect(button("Swap")).toBeTruthy();
    expect(container.querySelector('[role="alert"]')).toBeNull();
    expect(fake.calls.filter((c) => c.command.endsWith("_still") || c.command === "restill").map((c) => c.command)).toEqual(["remove_still", "restore_still", "restill"]);
  });
});

describe("what belongs to the video, whichever tab, face or video the user looks at", () => {
  const tab = (name: string) => click(container.querySelector(`[data-tab="${name}"]`)!);
  async function face(name: "results" | "timeline" | "setup" | "publish") {
    await act(async () => stores.places.showFace(name));
    await settle();
  }
  const makeButton = () => container.querySelector<HTMLButtonElement>('[data-testid="make-button"]')!;
  let stills: { id: number; time: number; path: string; kept: boolean | null; added: boolean }[];
  /** Holds the remake until the test answers it. */
  let answerRecut: (outcome: unknown) => void;

  beforeEach(async () => {
    stills = [1, 2].map((id) => ({ id, time: id * 10, path: `/out/s${id}.jpg`, kept: null, added: false }));
    fake.answer("results", () => ({ run_id: 5, cut_path: "/out/h1.mp4", needs_recut: false, asked_seconds: 30, cut_clips: scenes, stills }));
    fake.answer("clips", null);
    fake.answer("recut", () => new Promise((resolve) => (answerRecut = resolve)));
    await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make: "both", cutShape: "source", stills: 12 }));
    await settle();
    await tab("cut");
  });

  async function changeShape() {
    await click(container.querySelector('[data-testid="look-button"]')!);
    await sheetTab("Reframe");
    await sheetButton("1:1");
    await click(button("Close (Esc)"));
    expect(text('[data-testid="look-summary"]')).toBe("Nothing added yet · not made yet");
  }

  it("drives every tab and face and back after each kind of unmade change and job on its way, and finds it all kept", async () => {
    // A look changed and not made.
    await changeShape();
    for (const away of [() => tab("stills"), () => tab("clips"), () => face("results"), () => face("setup"), () => face("publish")]) {
      await away();
      await face("timeline");
      await tab("cut");
      expect(text('[data-testid="look-summary"]')).toBe("Nothing added yet · not made yet");
      expect(makeButton().textContent).toMatch(/^Make the highlight/);
    }
    // A scene edit to take back, and the remake on its way.
    await click(button("Remove"));
    await click(makeButton());
    expect(commands()).toEqual(["remove_from_cut", "recut"]);
    for (const away of [() => tab("stills"), () => tab("clips"), () => face("results"), () => face("setup")]) {
      await away();
      // Set up says the remake is this video's.
      if (stores.places.get().face === "setup") expect(text('[data-testid="setup-hint"]')).toBe("Already working on this video.");
      await face("timeline");
      await tab("stills");
      // Editing waits for the remake in both tabs.
      for (const name of ["Keep", "Drop", "Swap"]) expect(button(name)?.disabled, name).toBe(true);
      await tab("cut");
      expect(makeButton().textContent).toMatch(/^Making the highlight…/);
      expect(makeButton().disabled).toBe(true);
      expect(button("Remove")?.disabled).toBe(true);
      expect(text('[data-testid="undo"]')).toBe("Undo drop");
    }
    await click(button("Remove"));
    expect(commands()).toEqual(["remove_from_cut", "recut"]);
    // It fails while the user is at Made: said on return, and the look is still not made.
    await face("results");
    await act(async () => { answerRecut({ ok: false, code: 1, detail: "The engine stopped." }); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    await face("timeline");
    await tab("cut");
    expect(text('[data-testid="highlight-status"]')).toContain("The engine stopped.");
    expect(text('[data-testid="look-summary"]')).toBe("Nothing added yet · not made yet");
    expect(makeButton().disabled).toBe(false);
  });

  it("says a still's swap that failed while the user looked at another tab on return, and swaps nothing during a remake", async () => {
    await tab("stills");
    let refuse = () => undefined as void;
    fake.answer("restill", () => new Promise((resolve) => (refuse = () => resolve({ ok: false, code: 1, detail: "No other frame would do." }))));
    await click(button("Swap"));
    await tab("clips");
    await act(async () => { refuse(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    await tab("stills");
    expect(text('[role="alert"]')).toContain("No other frame would do.");
    expect(button("Swap")?.disabled).toBe(false);
  });

  it("a remake that ends after the video was opened again leaves its look as made there", async () => {
    await changeShape();
    await click(makeButton());
    await act(async () => void (await stores.places.openProject("h1")));
    await face("timeline");
    await tab("cut");
    expect(text('[data-testid="look-summary"]')).toBe("Nothing added yet");
    await act(async () => { answerRecut({ ok: true, code: 0, detail: null }); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(stores.places.get().face).toBe("results");
    await face("timeline");
    await tab("cut");
    expect(text('[data-testid="look-summary"]')).toBe("Nothing added yet");
    expect(makeButton().textContent).toMatch(/^See Made →/);
    await click(container.querySelector('[data-testid="look-button"]')!);
    expect(sheetSummaries()).toMatchObject({ Reframe: "1:1" });
  });

  it("a remake that ends after the user opened another video changes nothing they see there", async () => {
    await changeShape();
    await click(makeButton());
    fake.answer("timeline", (a: { fileHash: string }) => ({ file_hash: a.fileHash, source_file: `/v/${a.fileHash}.mp4`, duration_s: 60, run_id: null, segments: [] }));
    fake.answer("probe_video", (a: { path: string }) => ({ file_hash: "h2", path: a.path, name: "h2.mp4", duration_s: 60, width: 1920, height: 1080 }));
    await act(async () => void (await stores.places.openProject("h2")));
    await settle();
    const shown = stores.places.get().face;
    await act(async () => { answerRecut({ ok: true, code: 0, detail: null }); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(stores.places.openHash()).toBe("h2");
    expect(stores.places.get().face).toBe(shown);
    // The remake's video keeps the look it made.
    expect(JSON.parse(localStorage.getItem("tovu-one-project:h1")!)).toMatchObject({ cutShape: "1:1" });
    expect(localStorage.getItem("tovu-one-project:h2")).toBeNull();
  });
});
