// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installWindowFake, mountApp, settle, type MountedApp } from "../../test/mountApp";
import { shortcuts } from "../../core/shortcuts";
import { type FakeBridge } from "../../test/fakeBridge";
import type { AppStores } from "../../stores/app";
import { APP_VERSION } from "../../core/contract";
import { PROGRESS_EVENT } from "../../core/events";
import { freshAnswers } from "../../stores/projectAnswers";
import { preloadScreens } from "../../core/lazyScreen";

interface FakeClip {
  startS: number;
  endS: number;
  title: string;
  kept: boolean;
  score: number;
  words: [number, number, string][];
  [key: string]: unknown;
}

let fake: FakeBridge;
let container: HTMLDivElement;
let app: MountedApp;
let stores: AppStores;
let list: FakeClip[];


const text = (selector: string) => container.querySelector(selector)?.textContent ?? "";
const button = (name: string) => Array.from(container.querySelectorAll("button")).find((b) => b.textContent === name || b.getAttribute("title") === name);
const last = <T,>(items: T[]) => items[items.length - 1];
const edits = () => fake.calls.filter((c) => c.command === "edit_clip").map((c) => c.args);
const tab = (name: string) => click(Array.from(container.querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith(name)));
/** Sets a field or slider as typing or sliding does. */
function setValue(input: HTMLInputElement, value: string | number) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const calm = { id: "calm", title: "Calm", artist: null, mood: "Easy", licence: "CC0", path: "/music/calm.mp3", mine: false };
/** Holds every edit_clip answer until the test lets them come back, in the order asked. */
function holdEdits() {
  const written = fake.answers.get("edit_clip")!;
  const held: (() => void)[] = [];
  fake.answer("edit_clip", (a: Record<string, unknown>) => new Promise((resolve, reject) => held.push(() => {
    try { resolve(written(a)); } catch (failure) { reject(failure); }
  })));
  return async () => {
    while (held.length) await act(async () => { held.shift()!(); await vi.advanceTimersByTimeAsync(1); });
  };
}
async function press(key: string) {
  await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key, bubbles: true })));
  await settle();
}
async function click(element: Element | undefined) {
  expect(element).toBeTruthy();
  await act(async () => void (element as HTMLElement).click());
  await settle();
}

async function open(clips: FakeClip[]) {
  list = clips;
  await act(async () => void (await stores.places.openProject("h1")));
  await settle();
}

const clip = (startS: number, title: string): FakeClip => ({
  startS, endS: startS + 10, title, kept: false, score: 0.8,
  words: [[startS + 1, startS + 1.5, "hello"], [startS + 8, startS + 8.4, "there."]],
});

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installWindowFake();
  fake.answer("timeline", { file_hash: "h1", source_file: "/v/h1.mp4", duration_s: 120, run_id: null, segments: [] });
  fake.answer("probe_video", { file_hash: "h1", path: "/v/h1.mp4", name: "h1.mp4", duration_s: 120 });
  fake.answer("clips", () => JSON.parse(JSON.stringify({ fileHash: "h1", durationS: 120, clips: list })));
  fake.answer("edit_clip", (a: { startS: number; endS: number; edit: Record<string, unknown> }) => {
    const target = list.find((c) => c.startS === a.startS && c.endS === a.endS);
    if (!target) throw "Tovu couldn't find that clip.";
    const { brollUse, reset, ...rest } = a.edit as { brollUse?: boolean[]; reset?: boolean };
    const shots = (c: FakeClip) => (brollUse && Array.isArray(c.broll) ? { broll: (c.broll as object[]).map((b, i) => ({ ...b, use: brollUse[i] === true })) } : {});
    // A reset puts the clip back where the finder put it, without its cut words.
    const found = (c: FakeClip) => (reset ? { ...(c.found as object), cutWords: [] } : {});
    list = list.map((c) => (c === target ? { ...c, ...found(c), ...rest, ...shots(c) } : c));
    return JSON.parse(JSON.stringify({ fileHash: "h1", durationS: 120, clips: list }));
  });
  app = await mountApp();
  ({ container, stores } = app);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the Keep clips screen", () => {
  it("keeps with K and moves on, un-keeps with Drop, and undoes the drop", async () => {
    await open([clip(0, "One"), clip(20, "Two"), clip(40, "Three")]);
    expect(text('[data-testid="keep-heading"]')).toBe("0 kept, 3 to decide");
    await press("k");
    expect(edits()).toEqual([{ fileHash: "h1", startS: 0, endS: 10, edit: { kept: true } }]);
    expect(text('[data-testid="clip-title"]')).toBe("Two");
    await press("ArrowLeft");
    await click(button("✓ Kept"));
    await click(button("Drop"));
    expect(text('[data-testid="keep-heading"]')).toBe("0 kept, 2 to decide");
    expect(text('[data-testid="undo"]')).toBe("Undo drop");
    expect(JSON.parse(localStorage.getItem("tovu-one-dropped:h1")!)).toEqual(["0"]);
    await click(container.querySelector('[data-testid="undo"]')!);
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 0, endS: 10, edit: { kept: true } });
    expect(text('[data-testid="keep-heading"]')).toBe("1 kept, 2 to decide");
    expect(localStorage.getItem("tovu-one-dropped:h1")).toBe("[]");
    expect(text('[data-testid="timeline-note"]')).toBe("1 kept · 0 dropped · 2 to decide");
  });

  it("comes back to the clip and the order the user left after a look at the highlight, Made or Set up", async () => {
    // The other screens are drawn at once, as in the window once they have loaded.
    await preloadScreens();
    await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make: "both" }));
    await open([clip(0, "One"), clip(20, "Two"), clip(40, "Three"), { ...clip(60, "Four"), new: true }]);
    expect(text('[data-testid="clip-title"]')).toBe("Four");
    await click(button("Change the order the clips are in"));
    await press("ArrowRight");
    await press("ArrowRight");
    const place = () => [text('[data-testid="clip-title"]'), button("Change the order the clips are in")?.textContent];
    expect(place()).toEqual(["Three", "As filmed"]);
    const face = async (name: Parameters<typeof stores.places.showFace>[0]) => {
      await act(async () => stores.places.showFace(name));
      await settle();
    };
    for (const [where, away] of [["highlight", () => click(container.querySelector('[data-tab="cut"]')!)], ["made", () => face("results")], ["set up", () => face("setup")]] as const) {
      await away();
      expect(container.querySelector('[data-testid="clip-title"]'), where).toBeNull();
      await face("clips");
      await click(container.querySelector('[data-tab="clips"]')!);
      expect(place()).toEqual(["Three", "As filmed"]);
    }
  });

  describe("the place the user is on after clips are found again", () => {
    const foundAgain = async (clips: FakeClip[]) => {
      list = clips;
      await act(async () => stores.clips.of("h1").show(JSON.parse(JSON.stringify({ fileHash: "h1", durationS: 120, madeAt: "2026-12-18T08:00:00Z", clips }))));
      await settle();
    };
    const title = () => text('[data-testid="clip-title"]');

    it("stays on the clip the user was on while the new find still holds it", async () => {
      await open([clip(0, "One"), clip(20, "Two"), clip(40, "Three")]);
      await press("ArrowRight");
      expect(title()).toBe("Two");
      await foundAgain([{ ...clip(5, "Fresh"), new: true }, { ...clip(30, "Also fresh"), new: true }, clip(20, "Two")]);
      expect(title()).toBe("Two");
      expect(text('[data-testid="clip-meta"]')).toMatch(/^Clip 3 of 3 · /);
      await press("ArrowLeft");
      expect(title()).toBe("Also fresh");
    });

    it("moves from the last clip shown when the one it was on is gone and the list is shorter", async () => {
      await open([clip(0, "One"), clip(20, "Two"), clip(40, "Three"), clip(60, "Four"), clip(80, "Five")]);
      for (let i = 0; i < 4; i++) await press("ArrowRight");
      expect(title()).toBe("Five");
      await foundAgain([clip(10, "A"), clip(30, "B")]);
      expect(title()).toBe("B");
      await press("ArrowLeft");
      expect(title()).toBe("A");
    });
  });

  it("Undo names what it takes back: it waits while a newer change is on its way", async () => {
    await open([clip(0, "One"), clip(20, "Two"), clip(40, "Three")]);
    await press("k");
    await press("ArrowLeft");
    await press("x");
    expect(text('[data-testid="undo"]')).toBe("Undo drop");
    expect(text('[data-testid="clip-title"]')).toBe("Two");
    const answerAll = holdEdits();
    await press("k");
    const undo = container.querySelector<HTMLButtonElement>('[data-testid="undo"]')!;
    expect(undo.textContent).toBe("Undo drop");
    expect(undo.disabled).toBe(true);
    await click(undo);
    expect(edits()).toHaveLength(3);
    await answerAll();
    await settle();
    expect(text('[data-testid="undo"]')).toBe("Undo keep");
    await click(container.querySelector('[data-testid="undo"]')!);
    await answerAll();
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 20, endS: 30, edit: { kept: false } });
  });

  it("shows the clip whose keep Undo takes back: Keep, Keep, Drop an undecided clip, Ctrl+Z", async () => {
    await open([clip(0, "One"), clip(20, "Two"), clip(40, "Three")]);
    await press("k");
    await press("k");
    expect(text('[data-testid="clip-title"]')).toBe("Three");
    await press("x");
    expect(text('[data-testid="timeline-note"]')).toBe("2 kept · 1 dropped · 0 to decide");
    // Dropping an undecided clip changes nothing Undo takes back: it names the second keep.
    expect(text('[data-testid="undo"]')).toBe("Undo keep");
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 20, endS: 30, edit: { kept: false } });
    expect(text('[data-testid="clip-title"]')).toBe("Two");
    expect(text('[data-testid="timeline-note"]')).toBe("1 kept · 1 dropped · 1 to decide");
  });

  it("says a refused undo once", async () => {
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("k");
    fake.fail("edit_clip", "Tovu couldn't save that change. (disk full)");
    await click(container.querySelector('[data-testid="undo"]')!);
    const said = Array.from(container.querySelectorAll('[role="alert"]')).filter((a) => a.textContent?.includes("Tovu couldn't save that change. (disk full)"));
    expect(said).toHaveLength(1);
    expect(Array.from(container.querySelectorAll("button")).filter((b) => b.textContent === "Dismiss")).toHaveLength(1);
  });

  it("makes ahead the dropped clips too, and gives up on a premake that keeps giving way after three new attempts", async () => {
    fake.answer("premake_clips", { ok: false, detail: "yielded" });
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("x");
    await act(async () => { await vi.advanceTimersByTimeAsync(10 * 60 * 1000); });
    const premakes = fake.calls.filter((c) => c.command === "premake_clips").map((c) => c.args.ranks);
    expect(premakes).toEqual([[1, 2], [1, 2], [1, 2], [1, 2]]);
  });

  const engineJob = (video: string) => fake.emit("tovu://engine", { running: true, yieldable: false, background: false, file_hash: video });
  it.each<[string, () => unknown, string]>([
    ["its run", () => void stores.run.start({ paths: ["/v/h1.mp4"], fileHash: "h1", summary: "Highlight" } as Parameters<typeof stores.run.start>[0]), "after the highlight"],
    ["its remake, asked from the Highlight tab", () => stores.run.setBusyJob("Tovu is busy. Try again when it finishes.", "h1"), "after the highlight"],
    ["a swap of its still, as the engine names it", () => engineJob("h1"), "after the highlight"],
    ["another video's remake", () => engineJob("h2"), "0:10"],
  ])("says under Make, while a highlight of this video is being made (%s), that Make is ready once it is done", async (_, begin, said) => {
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    await open([{ ...clip(0, "One"), kept: true }, clip(20, "Two")]);
    await act(async () => begin());
    await settle();
    const sub = container.querySelector('[data-testid="make-button"] > span:last-child')!;
    expect(sub.textContent).toBe(said);
    if (said === "after the highlight") expect(sub.getAttribute("title")).toBe("Tovu is making the highlight. Make is ready the moment it is done.");
    expect(container.querySelector('[data-testid="make-button"]')?.getAttribute("title")).toBe("Tovu is busy");
  });

  it("holds Make while the engine runs a job the page did not start (a download, a look for a person), and offers it once it ends", async () => {
    // Another video's previews being prepared give way to a make: they hold nothing here.
    fake.answer("prepare_media", () => new Promise(() => undefined));
    void stores.run.prepare(["/v/h2.mp4"], "h2");
    await open([{ ...clip(0, "One"), kept: true }, clip(20, "Two")]);
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: true, background: false }));
    const make = () => container.querySelector<HTMLButtonElement>('[data-testid="make-button"]')!;
    expect(stores.run.get().preparing?.fileHash).toBe("h2");
    expect(make().disabled).toBe(false);
    await act(async () => fake.emit("tovu://engine", { running: true, yieldable: false, background: false }));
    expect(make().disabled).toBe(true);
    expect(make().title).toBe("Tovu is busy");
    await act(async () => fake.emit("tovu://engine", { running: false }));
    expect(make().disabled).toBe(false);
  });

  it("asks what to make with Make this clip on a clip kept before the press, though no other is kept", async () => {
    fake.answer("save_clips", { ok: true, code: 0, detail: null });
    const answers = { ...freshAnswers(null), make: "cut" as const, stills: 12, startedAt: "7" };
    // The set-up's first highlight has started already.
    localStorage.setItem("tovu-one-first-cut:h1:7", "1");
    await act(async () => stores.answers.save("h1", answers));
    await open([{ ...clip(0, "One"), kept: true }, clip(20, "Two")]);
    await press("e");
    await click(button("Make this clip"));
    expect(fake.commands()).not.toContain("save_clips");
    expect(text('[role="dialog"]')).toContain("Choose what to make");
  });

  it("opens the make sheet over the full editor, where Make this clip was pressed, and makes from it", async () => {
    fake.answer("save_clips", { ok: true, code: 0, detail: null });
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    const answers = { ...freshAnswers(null), make: "both" as const, stills: 12, startedAt: "7" };
    localStorage.setItem("tovu-one-first-cut:h1:7", "1");
    await act(async () => stores.answers.save("h1", answers));
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("k");
    expect(text('[data-testid="clip-title"]')).toBe("Two");
    await press("e");
    await click(button("Open the full editor"));
    await click(button("Make this clip"));
    expect(text('[data-testid="editor-name"]')).toBe("Two");
    expect(text('[role="dialog"]')).toContain("Choose what to make");
    expect(fake.commands()).not.toContain("save_clips");
    // Escape closes the sheet alone; pressed again, Make this clip opens it again.
    await press("Escape");
    await act(async () => { await vi.advanceTimersByTimeAsync(300); });
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(text('[data-testid="editor-name"]')).toBe("Two");
    await click(button("Make this clip"));
    expect(text('[role="dialog"]')).toContain("Choose what to make");
    const make = Array.from(container.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent?.startsWith("Make "));
    await click(make);
    expect(fake.calls.find((c) => c.command === "save_clips")?.args).toMatchObject({ ranks: [2] });
  });

  /** With One kept and a first highlight already started, presses Make this clip on Two, not kept, in the side (or full) editor. */
  async function makeTwo(make: "cut" | "clips" | "both", editor: "side" | "full" = "side") {
    fake.answer("save_clips", { ok: true, code: 0, detail: null });
    localStorage.setItem("tovu-one-first-cut:h1:7", "1");
    await act(async () => stores.answers.save("h1", { ...freshAnswers(null), make, stills: 12, startedAt: "7" }));
    await open([{ ...clip(0, "One"), kept: true }, clip(20, "Two")]);
    await press("ArrowRight");
    await press("e");
    if (editor === "full") await click(button("Open the full editor"));
    await click(button("Make this clip"));
  }

  it("keeps a clip pressed Make this clip on first, as Keep keeps: after a Cancel it stays kept, and Undo takes that keep back", async () => {
    await makeTwo("cut");
    expect(text('[role="dialog"]')).toContain("Choose what to make");
    expect(edits()).toEqual([expect.objectContaining({ startS: 20, edit: { kept: true } })]);
    await press("Escape");
    await act(async () => { await vi.advanceTimersByTimeAsync(300); });
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(list.map((c) => c.kept)).toEqual([true, true]);
    expect(fake.commands()).not.toContain("save_clips");
    expect(text('[data-testid="undo"]')).toBe("Undo keep");
    await click(container.querySelector('[data-testid="undo"]')!);
    expect(list.map((c) => c.kept)).toEqual([true, false]);
    // Pressed again and confirmed, it is kept once and made.
    await click(button("Make this clip"));
    await click(Array.from(container.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent?.startsWith("Make ")));
    await settle();
    expect(edits().filter((e) => (e as { edit: { kept?: boolean } }).edit.kept === true)).toHaveLength(2);
    expect(fake.calls.find((c) => c.command === "save_clips")?.args).toMatchObject({ ranks: [2] });
  });

  it("keeps a dropped clip pressed Make this clip on as Keep does: its drop mark goes, so a later Drop drops it", async () => {
    fake.answer("save_clips", { ok: true, code: 0, detail: null });
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("x");
    expect(text('[data-testid="timeline-note"]')).toBe("0 kept · 1 dropped · 1 to decide");
    await press("ArrowLeft");
    expect(text('[data-testid="clip-title"]')).toBe("One");
    await press("e");
    await click(button("Make this clip"));
    expect(fake.calls.find((c) => c.command === "save_clips")?.args).toMatchObject({ ranks: [1] });
    // Made, then back on Keep.
    await act(async () => stores.places.showFace("clips"));
    await settle();
    expect(text('[data-testid="timeline-note"]')).toBe("1 kept · 0 dropped · 1 to decide");
    expect(text('[data-testid="clip-title"]')).toBe("One");
    await press("x");
    expect(text('[data-testid="timeline-note"]')).toBe("0 kept · 1 dropped · 1 to decide");
  });

  it.each([
    ["clips" as const, "side" as const, "Make from 2 moments"],
    ["both" as const, "side" as const, "Choose what to make"],
    ["clips" as const, "full" as const, "Make from 2 moments"],
    ["both" as const, "full" as const, "Choose what to make"],
  ])("counts the clip Make this clip was pressed on as kept, in the sheet and in the make (making %s, from the %s editor)", async (make, editor, title) => {
    fake.answer("run_pipeline", () => new Promise(() => undefined));
    await makeTwo(make, editor);
    if (editor === "full") expect(text('[data-testid="editor-name"]')).toBe("Two");
    expect(text('[role="dialog"] h2')).toBe(title);
    await click(Array.from(container.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent?.startsWith("Make ")));
    await act(async () => { await vi.advanceTimersByTimeAsync(10); });
    await settle();
    expect(fake.calls.find((c) => c.command === "save_clips")?.args).toMatchObject({ ranks: [2] });
    expect(fake.calls.find((c) => c.command === "run_pipeline")?.args).toMatchObject({ at: "5.00,25.00" });
  });

  it("still shows what waits after the clip on its making page after a look at Set up", async () => {
    fake.answer("save_clips", () => new Promise(() => undefined));
    const answers = { ...freshAnswers(null), make: "cut" as const, stills: 12, startedAt: "7" };
    localStorage.setItem("tovu-one-first-cut:h1:7", "1");
    await act(async () => stores.answers.save("h1", answers));
    await open([{ ...clip(0, "One"), kept: true }, clip(20, "Two")]);
    await press("e");
    await click(button("Make this clip"));
    await click(Array.from(container.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent?.startsWith("Make ")));
    expect(fake.commands()).toContain("save_clips");
    const shown = container.textContent ?? "";
    expect(shown).toContain("Pulling stills");
    await act(async () => stores.places.showFace("setup"));
    await settle();
    await act(async () => stores.places.showFace("clips"));
    await settle();
    expect(container.textContent).toContain("Pulling stills");
  });

  it("makes ahead again when the brand changes", async () => {
    fake.answer("premake_clips", { ok: true });
    fake.answer("set_clip_style", (args: { style: object }) => ({ clip_style: args.style }));
    await open([clip(0, "One"), clip(20, "Two")]);
    const premakes = () => fake.commands().filter((c) => c === "premake_clips").length;
    await act(async () => { await vi.advanceTimersByTimeAsync(5000); });
    expect(premakes()).toBe(1);
    await act(async () => void stores.clipStyle.changeStyle({ highlight: "fern" }));
    await act(async () => { await vi.advanceTimersByTimeAsync(5000); });
    expect(premakes()).toBe(2);
  });

  it("starts no making ahead when it was called off while its settings were being read", async () => {
    fake.answer("premake_clips", { ok: true });
    const settings = fake.answers.get("settings")!;
    let answerSettings = () => undefined as void;
    await open([clip(0, "One"), clip(20, "Two")]);
    fake.answer("settings", (a: Record<string, unknown>) => new Promise((resolve) => (answerSettings = () => resolve(settings(a)))));
    const reads = () => fake.commands().filter((c) => c === "settings").length;
    const before = reads();
    await act(async () => { await vi.advanceTimersByTimeAsync(5000); });
    expect(reads()).toBe(before + 1);
    await act(async () => stores.places.showFace("setup"));
    await act(async () => { answerSettings(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(fake.commands()).not.toContain("premake_clips");
  });

  it("trims at a word and undoes the trim from the new bounds", async () => {
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("e");
    await click(button("Start or end there"));
    await click(button("End the clip here"));
    expect(edits()).toEqual([{ fileHash: "h1", startS: 0, endS: 10, edit: { startS: 0, endS: 8.4 } }]);
    await press("k");
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 0, endS: 8.4, edit: { kept: false } });
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 0, endS: 8.4, edit: { startS: 0, endS: 10 } });
  });

  it("takes a keep of a dropped clip back to dropped, with Keep and with Make this clip", async () => {
    fake.answer("save_clips", { ok: true, code: 0, detail: null });
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("x");
    await press("ArrowLeft");
    await press("k");
    expect(text('[data-testid="timeline-note"]')).toBe("1 kept · 0 dropped · 1 to decide");
    const ctrlZ = async () => {
      await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
      await settle();
    };
    await ctrlZ();
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 0, endS: 10, edit: { kept: false } });
    expect(text('[data-testid="timeline-note"]')).toBe("0 kept · 1 dropped · 1 to decide");
    await press("e");
    await click(button("Make this clip"));
    await act(async () => stores.places.showFace("clips"));
    await settle();
    expect(text('[data-testid="timeline-note"]')).toBe("1 kept · 0 dropped · 1 to decide");
    await ctrlZ();
    expect(text('[data-testid="timeline-note"]')).toBe("0 kept · 1 dropped · 1 to decide");
  });

  it("shows the clip whose trim Undo takes back, though another clip is shown by then", async () => {
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("e");
    await click(button("Start or end there"));
    await click(button("End the clip here"));
    await press("ArrowRight");
    expect(text('[data-testid="clip-title"]')).toBe("Two");
    expect(text('[data-testid="undo"]')).toBe("Undo trim");
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 0, endS: 8.4, edit: { startS: 0, endS: 10 } });
    expect(text('[data-testid="clip-title"]')).toBe("One");
  });

  it("moves as many clips as the arrow keys were pressed before the screen is drawn, without scrolling the page", async () => {
    await open([clip(0, "One"), clip(20, "Two"), clip(40, "Three"), clip(60, "Four")]);
    const keys = ["ArrowRight", "ArrowRight", "ArrowRight", "ArrowLeft"].map((key) => new KeyboardEvent("keydown", { key, cancelable: true }));
    await act(async () => keys.forEach((k) => shortcuts.dispatch(k)));
    await settle();
    expect(text('[data-testid="clip-title"]')).toBe("Three");
    expect(keys.every((k) => k.defaultPrevented)).toBe(true);
  });

  it("offers the order button only with more than one clip", async () => {
    await open([clip(0, "One")]);
    expect(button("Change the order the clips are in")).toBeUndefined();
    expect(text('[data-testid="clip-meta"]')).toBe("Clip 1 of 1 · 10s");
  });

  it("shows a failed edit's text and reads the list again", async () => {
    await open([clip(0, "One"), clip(20, "Two")]);
    fake.fail("edit_clip", "Tovu couldn't change that clip. (disk full)");
    const reads = fake.calls.filter((c) => c.command === "clips").length;
    await press("k");
    expect(text('[role="alert"]')).toContain("Tovu couldn't change that clip. (disk full)");
    expect(fake.calls.filter((c) => c.command === "clips").length).toBe(reads + 1);
    expect(text('[data-testid="keep-heading"]')).toBe("0 kept, 2 to decide");
  });

  it("glides the carousel to its new place as the side editor opens and closes", async () => {
    const animate = vi.fn();
    Object.assign(HTMLElement.prototype, { animate });
    // With the editor open the header folds (the carousel stands higher) and the side panel
    // takes its width (the carousel narrows).
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const folded = !!container.querySelector('button[aria-keyshortcuts="E"]:disabled');
      const beside = !!container.querySelector('[data-widget="side-panel"]');
      const [top, width] = this.dataset.glide ? [folded ? 120 : 200, beside ? 600 : 1000] : [0, 0];
      return { left: 40, top, width, height: 400, right: 40 + width, bottom: top + 400, x: 40, y: top } as DOMRect;
    });
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("e");
    expect(animate).toHaveBeenCalledTimes(1);
    expect(animate.mock.calls[0][0][0].transform).toBe(`translate(0px, 80px) scale(${1000 / 600}, 1)`);
    await press("e");
    await act(async () => { await vi.advanceTimersByTimeAsync(500); });
    expect(animate).toHaveBeenCalledTimes(2);
    delete (HTMLElement.prototype as { animate?: unknown }).animate;
  });

  it("edits a clip full size: its start, its hook line, and back to the list", async () => {
    await open([{ ...clip(30, "One"), found: { startS: 30, endS: 40, title: "One" }, otherTitles: ["Another"] }, clip(60, "Two")]);
    await press("e");
    expect(text('[data-testid="summary-words"]')).toBe("As found");
    await click(button("Open the full editor"));
    expect(text('[data-testid="clip-place"]')).toBe("Clip 1 of 2");
    await click(button("← 5s earlier"));
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 30, endS: 40, edit: { startS: 25, endS: 40 } });
    await click(button("Hook"));
    await click(button("Another"));
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 25, endS: 40, edit: { title: "Another" } });
    expect(button("Reset")).toBeTruthy();
    await press("ArrowRight");
    expect(text('[data-testid="editor-name"]')).toBe("Two");
    await press("Escape");
    expect(container.querySelector('[data-testid="clip-editor"]')).toBeNull();
    expect(text('[data-testid="keep-heading"]')).toBe("0 kept, 2 to decide");
  });

  it("asks for b-roll shots in the side editor and leaves one out", async () => {
    fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, useApi: true, hasKey: true, aiVia: "key", clipStyle: { broll: true } });
    fake.answer("suggest_broll", (a: { startS: number }) => {
      list = list.map((c) => (c.startS === a.startS ? { ...c, broll: [{ atS: 2, endS: 4, what: "city lights", words: "the city", use: true }] } : c));
      return JSON.parse(JSON.stringify({ fileHash: "h1", durationS: 120, clips: list }));
    });
    await stores.settings.load();
    stores.clipStyle.applySettings({ clipStyle: { ...stores.clipStyle.effectiveStyle(), broll: true } });
    await open([{ ...clip(0, "One"), broll: null }, clip(20, "Two")]);
    await press("e");
    await click(Array.from(container.querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith("Extras")));
    expect(text('[data-testid="suggested-shots"]')).toContain("The footage is free. Tovu AI choosing what to show costs about 1¢.");
    await click(button("Suggest shots"));
    expect(fake.calls.find((c) => c.command === "suggest_broll")?.args).toMatchObject({ fileHash: "h1", startS: 0, endS: 10 });
    const shot = container.querySelector('[aria-label="city lights: in the clip. Press to leave it out"]');
    expect(shot?.textContent).toContain("city lights 0:02 · “the city”");
    expect(text('[data-testid="summary-extras"]')).toBe("2 on");
    await click(shot!);
    expect(last(edits())).toEqual({ fileHash: "h1", startS: 0, endS: 10, edit: { brollUse: [false] } });
  });

  describe("an AI ask on its way, after a look at another tab of the editor", () => {
    let answer: (value: unknown) => void;
    let refuse: (why: unknown) => void;
    beforeEach(async () => {
      fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, useApi: true, hasKey: true, aiVia: "key", clipStyle: { broll: true } });
      fake.answer("suggest_broll", () => new Promise((resolve, reject) => ((answer = resolve), (refuse = reject))));
      await stores.settings.load();
      stores.clipStyle.applySettings({ clipStyle: { ...stores.clipStyle.effectiveStyle(), broll: true } });
      await open([{ ...clip(0, "One"), broll: null }, clip(20, "Two")]);
      await press("e");
      await tab("Extras");
      await click(button("Suggest shots"));
      await tab("Hook");
      await tab("Extras");
    });

    it("is still shown on its way, and no second one goes out", async () => {
      expect(button("Suggest shots")?.hasAttribute("disabled") ?? true).toBe(true);
      await act(async () => void button("Suggest shots")?.click());
      await settle();
      expect(fake.calls.filter((c) => c.command === "suggest_broll")).toHaveLength(1);
      await act(async () => { answer(JSON.parse(JSON.stringify({ fileHash: "h1", durationS: 120, clips: list }))); await vi.advanceTimersByTimeAsync(1); });
      await settle();
    });

    it("says its failure", async () => {
      await act(async () => { refuse("Tovu AI couldn't choose shots for this clip."); await vi.advanceTimersByTimeAsync(1); });
      await settle();
      expect(text('[role="alert"]')).toContain("Tovu AI couldn't choose shots for this clip.");
    });
  });

  it("shows and saves the volume slid last while an earlier save's answer is on its way", async () => {
    fake.answer("music_tracks", [{ id: "calm", title: "Calm", artist: null, mood: "Easy", licence: "CC0", path: "/music/calm.mp3", mine: false }]);
    // Each sound change is written only when the test lets its answer come back.
    const written = fake.answers.get("edit_clip")!;
    const held: (() => void)[] = [];
    fake.answer("edit_clip", (a: Record<string, unknown>) => new Promise((resolve) => held.push(() => resolve(written(a)))));
    const answerNext = () => act(async () => { held.shift()!(); await vi.advanceTimersByTimeAsync(1); });
    const slider = () => container.querySelector<HTMLInputElement>('input[aria-label="Music"]')!;
    const slide = (value: number) => act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(slider(), String(value));
      slider().dispatchEvent(new Event("input", { bubbles: true }));
    });
    const sent = () => edits().map((e) => (e.edit as { music: { music: number } }).music.music);

    await open([{ ...clip(0, "One"), music: { track: "calm", music: 35 } }]);
    await press("e");
    await click(Array.from(container.querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith("Sound")));
    slide(37);
    await act(async () => { await vi.advanceTimersByTimeAsync(350); });
    expect(sent()).toEqual([37]);
    slide(50);
    await answerNext();
    expect(slider().value).toBe("50");
    expect(text('[data-testid="sound-tab"]')).toContain("50%");
    await act(async () => { await vi.advanceTimersByTimeAsync(350); });
    expect(sent()).toEqual([37, 50]);
    await answerNext();
    expect(slider().value).toBe("50");
    expect(list[0].music).toMatchObject({ track: "calm", music: 50 });

    // A change from elsewhere, with nothing being slid, is what the slider shows.
    fake.answer("edit_clip", written);
    await act(async () => void (await stores.clips.of("h1").edit({ startS: 0, endS: 10 }, { music: { track: "calm", music: 20 } })));
    expect(slider().value).toBe("20");
  });

  it.each([
    ["ArrowRight", 0, 20],
    ["ArrowLeft", 20, 0],
  ])("saves a volume slid just before %s on the clip it was slid on, and the neighbour keeps its own", async (key, slidAt, neighbourAt) => {
    fake.answer("music_tracks", [{ id: "calm", title: "Calm", artist: null, mood: "Easy", licence: "CC0", path: "/music/calm.mp3", mine: false }]);
    const slider = () => container.querySelector<HTMLInputElement>('input[aria-label="Music"]')!;
    const soundTab = () => click(Array.from(container.querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith("Sound")));
    const levelAt = (startS: number) => (list.find((c) => c.startS === startS)!.music as { music: number }).music;
    const levels = { 0: 35, 20: 90, 40: 60 } as Record<number, number>;
    await open([0, 20, 40].map((s) => ({ ...clip(s, `At ${s}`), music: { track: "calm", music: levels[s] } })));
    if (slidAt === 20) await press("ArrowRight");
    await press("e");
    await soundTab();
    expect(slider().value).toBe(String(levels[slidAt]));
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(slider(), "10");
      slider().dispatchEvent(new Event("input", { bubbles: true }));
    });
    await press(key);
    expect(text('[data-testid="clip-title"]')).toBe(`At ${neighbourAt}`);
    // Saved at once, on its own clip.
    expect(levelAt(slidAt)).toBe(10);
    await act(async () => { await vi.advanceTimersByTimeAsync(1000); });
    expect(edits().filter((e) => e.startS === neighbourAt)).toEqual([]);
    expect(levelAt(neighbourAt)).toBe(levels[neighbourAt]);
    await soundTab();
    expect(slider().value).toBe(String(levels[neighbourAt]));
  });

  it("keeps a hook line typed for one clip to that clip, though the next has the same title", async () => {
    const mark = (startS: number): FakeClip => ({ ...clip(startS, ""), title: null as unknown as string, words: [] });
    await open([mark(0), mark(20)]);
    const answerAll = holdEdits();
    await press("e");
    const field = () => container.querySelector<HTMLInputElement>('input[aria-label="Type the line as it will appear"]')!;
    act(() => field().focus());
    setValue(field(), "Big news");
    await act(async () => void field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await settle();
    expect(edits()).toEqual([{ fileHash: "h1", startS: 0, endS: 10, edit: { title: "Big news" } }]);
    await press("ArrowRight");
    expect(field().value).toBe("");
    act(() => field().focus());
    act(() => field().blur());
    await answerAll();
    expect(edits()).toHaveLength(1);
    expect(list.map((c) => c.title)).toEqual(["Big news", null]);
  });

  it("trims the clip a handle was dragged on when the editor moves on before it is let go", async () => {
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("e");
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ left: 0, width: 300, top: 0, height: 80, right: 300, bottom: 80, x: 0, y: 0, toJSON: () => ({}) });
    const track = () => container.querySelector('[data-widget="trim-timeline"]')!;
    const handle = container.querySelector('[aria-label="Where the clip ends"]')!;
    act(() => void handle.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, clientX: 90 })));
    act(() => void track().dispatchEvent(new MouseEvent("pointermove", { bubbles: true, clientX: 30 })));
    await press("ArrowRight");
    expect(text('[data-testid="clip-title"]')).toBe("Two");
    act(() => void track().dispatchEvent(new MouseEvent("pointermove", { bubbles: true, clientX: 240 })));
    act(() => void track().dispatchEvent(new MouseEvent("pointerup", { bubbles: true, clientX: 240 })));
    await settle();
    expect(edits()).toEqual([{ fileHash: "h1", startS: 0, endS: 10, edit: { startS: 0, endS: 3 } }]);
    expect(list.map((c) => [c.startS, c.endS])).toEqual([[0, 3], [20, 30]]);
  });

  // Each change is worked out when it goes out, on the clip as the changes before it left it.
  it.each([
    { name: "5s earlier, then 5s later", presses: ["← 5s earlier", "5s later →"], bounds: [25, 45], cuts: [] },
    { name: "5s earlier twice", presses: ["← 5s earlier", "← 5s earlier"], bounds: [20, 40], cuts: [] },
    { name: "a start at a word, then an end at a word", mode: "Start or end there", presses: ["Well", "there."], bounds: [28, 38.4], cuts: [] },
    { name: "a word cut right after Reset", presses: ["Reset", "there."], bounds: [30, 40], cuts: [[38, 38.4]] },
  ])("steps on the stored clip when a second change follows before the first answers: $name", async ({ presses, mode, bounds, cuts }) => {
    const words: [number, number, string][] = [[28, 28.5, "Well"], [31, 31.5, "hello"], [38, 38.4, "there."]];
    await open([{ ...clip(30, "One"), words, found: { startS: 30, endS: 40, title: "One" }, cutWords: [[31, 31.5]] }]);
    const answerAll = holdEdits();
    await press("e");
    if (mode) await click(button(mode));
    for (const name of presses) await click(button(name));
    await answerAll();
    expect([list[0].startS, list[0].endS]).toEqual(bounds);
    if (presses[0] === "Reset") expect(list[0].cutWords).toEqual(cuts);
  });

  it("a handle let go before a step answers moves only its own edge, on the clip as the step left it", async () => {
    await open([{ ...clip(30, "One"), found: { startS: 30, endS: 40, title: "One" } }]);
    const answerAll = holdEdits();
    await press("e");
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({ left: 0, width: 300, top: 0, height: 80, right: 300, bottom: 80, x: 0, y: 0, toJSON: () => ({}) });
    await click(button("← 5s earlier"));
    const track = () => container.querySelector('[data-widget="trim-timeline"]')!;
    const handle = container.querySelector('[aria-label="Where the clip ends"]')!;
    const dragEnd = Number(handle.getAttribute("aria-valuenow"));
    act(() => void handle.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, clientX: 200 })));
    act(() => void track().dispatchEvent(new MouseEvent("pointermove", { bubbles: true, clientX: 220 })));
    act(() => void track().dispatchEvent(new MouseEvent("pointerup", { bubbles: true, clientX: 220 })));
    await settle();
    await answerAll();
    expect(list[0].startS).toBe(25);
    expect(list[0].endS).not.toBe(dragEnd);
    expect(edits().map((e) => (e.edit as { startS: number }).startS)).toEqual([25, 25]);
  });

  it("cuts a second word, and leaves out a second shot, on top of the first before its answer comes", async () => {
    fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, clipStyle: { broll: true } });
    await stores.settings.load();
    stores.clipStyle.applySettings({ clipStyle: { ...stores.clipStyle.effectiveStyle(), broll: true } });
    const shots = [{ atS: 2, endS: 4, what: "city lights", words: "", use: true }, { atS: 5, endS: 7, what: "the sea", words: "", use: true }];
    await open([{ ...clip(0, "One"), broll: shots }]);
    const answerAll = holdEdits();
    await press("e");
    await click(button("hello"));
    await click(button("there."));
    await tab("Extras");
    await click(container.querySelector('[aria-label="city lights: in the clip. Press to leave it out"]')!);
    await click(container.querySelector('[aria-label="the sea: in the clip. Press to leave it out"]')!);
    await answerAll();
    expect(list[0].cutWords).toEqual([[1, 1.5], [8, 8.4]]);
    expect(edits().map((e) => e.edit).slice(2)).toEqual([{ brollUse: [false, true] }, { brollUse: [false, false] }]);
  });

  it.each([
    ["a volume slid right after a track is chosen", null, async () => {
      await click(Array.from(container.querySelectorAll('[role="group"][aria-label="Music"] button')).find((b) => b.textContent?.startsWith("Calm")));
    }, { track: "calm", music: 40 }],
    ["the music kept up, then a part, then a volume", { track: "calm" }, async () => {
      await click(container.querySelector('[role="switch"][aria-label="Lower the music when someone speaks"]')!);
      await click(button("Opening"));
    }, { track: "calm", duck: false, parts: ["opening"], music: 40 }],
  ])("builds each sound save on the ones still on their way: %s", async (_name, music, change, sound) => {
    fake.answer("music_tracks", [calm]);
    await open([{ ...clip(0, "One"), music }]);
    const answerAll = holdEdits();
    await press("e");
    await tab("Sound");
    await change();
    setValue(container.querySelector<HTMLInputElement>('input[aria-label="Music"]')!, 40);
    await act(async () => { await vi.advanceTimersByTimeAsync(350); });
    await answerAll();
    expect(list[0].music).toMatchObject(sound);
  });

  it("chooses a track added late over the volume slid since, on the clip it was added for", async () => {
    let tracks: unknown[] = [calm];
    fake.answer("music_tracks", () => tracks);
    const own = { id: "own-1", title: "Song", artist: null, mood: null, licence: null, path: "/home/u/.tovu/song.mp3", mine: true };
    let land = () => undefined as void;
    fake.answer("add_music", () => new Promise((resolve) => (land = () => { tracks = [calm, own]; resolve(own); })));
    fake.dialogAnswer = "/home/u/song.mp3";
    await open([{ ...clip(0, "One"), music: { track: "calm" } }, clip(20, "Two")]);
    await press("e");
    await tab("Sound");
    await click(Array.from(container.querySelectorAll("button")).find((b) => b.textContent?.startsWith("Add your own")));
    // Away from Sound and back: another panel, where the music is slid and saved.
    await tab("Words");
    await tab("Sound");
    setValue(container.querySelector<HTMLInputElement>('input[aria-label="Music"]')!, 40);
    await act(async () => { await vi.advanceTimersByTimeAsync(350); });
    await act(async () => { land(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(list[0].music).toMatchObject({ track: "own-1", music: 40 });
    expect(list[1].music).toBeUndefined();
  });

  // A make waits for the changes asked or begun before it, so the clip is made with them.
  it.each([
    { name: "a volume slid just before Make this clip", prepare: async () => {
      await tab("Sound");
      setValue(container.querySelector<HTMLInputElement>('input[aria-label="Music"]')!, 40);
      await act(async () => { await vi.advanceTimersByTimeAsync(100); });
      await click(button("Make this clip"));
    }, stored: { music: { track: "calm", music: 40 } } },
    { name: "a word cut, then Make this clip on a clip not kept", prepare: async () => {
      await click(button("hello"));
      await click(button("Make this clip"));
    }, stored: { cutWords: [[1, 1.5]], kept: true } },
    { name: "a keep, then the footer's make", prepare: async () => {
      await click(button("Keep"));
      await click(container.querySelector('[data-testid="make-button"]')!);
    }, stored: { kept: true } },
  ])("makes a clip with the changes asked before the make: $name", async ({ prepare, stored }) => {
    fake.answer("music_tracks", [calm]);
    // The clip as its file holds it when the save job starts.
    let made: FakeClip | null = null;
    fake.answer("save_clips", () => ((made = JSON.parse(JSON.stringify(list[0]))), { ok: true, code: 0, detail: null }));
    await open([{ ...clip(0, "One"), music: { track: "calm", music: 35 } }]);
    const answerAll = holdEdits();
    await press("e");
    await prepare();
    await act(async () => { await vi.advanceTimersByTimeAsync(1000); });
    await answerAll();
    await settle();
    expect(made).toMatchObject(stored);
  });

  it("leaves the face of another video opened while this one's clips were being made", async () => {
    let finish: (outcome: unknown) => void = () => undefined;
    fake.answer("save_clips", () => new Promise((resolve) => (finish = resolve)));
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("k");
    await click(container.querySelector('[data-testid="make-button"]')!);
    expect(fake.commands()).toContain("save_clips");
    fake.answer("timeline", { file_hash: "h2", source_file: "/v/h2.mp4", duration_s: 60, run_id: null, segments: [] });
    fake.answer("probe_video", { file_hash: "h2", path: "/v/h2.mp4", name: "h2.mp4", duration_s: 60 });
    fake.answer("clips", null);
    await act(async () => void (await stores.places.openProject("h2")));
    await settle();
    const face = stores.places.get().face;
    await act(async () => { finish({ ok: true, code: 0, detail: null }); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(stores.places.openHash()).toBe("h2");
    expect(stores.places.get().face).toBe(face);
  });

  it("changes nothing while this video's save job runs: not Ctrl+Z on its progress page, nor the sound on every clip", async () => {
    fake.answer("music_tracks", [calm]);
    fake.answer("save_clips", () => new Promise(() => undefined));
    await open([{ ...clip(0, "One"), music: { track: "calm" } }, clip(20, "Two")]);
    await press("k");
    await click(container.querySelector('[data-testid="make-button"]')!);
    const before = edits().length;
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true })));
    await settle();
    await click(button("Show the clips as they're made") ?? button("Back to the clips"));
    await press("ArrowLeft");
    await press("e");
    await tab("Sound");
    await click(button("Use this sound on every clip"));
    expect(edits()).toHaveLength(before);
    expect(button("Every clip has this sound")).toBeUndefined();
  });

  it("keeps saying every clip has this sound, with no more saves, after a volume slid just before", async () => {
    fake.answer("music_tracks", [calm]);
    await open([{ ...clip(0, "One"), music: { track: "calm" } }, clip(20, "Two")]);
    await press("e");
    await tab("Sound");
    setValue(container.querySelector<HTMLInputElement>('input[aria-label="Music"]')!, 50);
    await act(async () => { await vi.advanceTimersByTimeAsync(100); });
    await click(button("Use this sound on every clip"));
    await act(async () => { await vi.advanceTimersByTimeAsync(1000); });
    expect(button("Every clip has this sound")?.disabled).toBe(true);
    expect(edits().map((e) => [e.startS, (e.edit as { music: { music: number } }).music.music])).toEqual([[0, 50], [20, 50]]);

    // Refused: the panel says why and does not say every clip has it.
    fake.fail("edit_clip", "Tovu couldn't change that clip. (disk full)");
    await click(button("Opening"));
    await click(button("Use this sound on every clip"));
    expect(text('[role="alert"]')).toContain("disk full");
    expect(button("Use this sound on every clip")?.disabled).toBe(false);
  });
});

describe("what belongs to the video in Keep, whichever tab or video the user looks at", () => {
  it("a save that ends after the user opened another video leaves them where they are", async () => {
    let saved = () => undefined as void;
    fake.answer("save_clips", () => new Promise((resolve) => (saved = () => resolve({ ok: true, code: 0, detail: null }))));
    await open([clip(0, "One"), clip(20, "Two")]);
    await press("k");
    await click(container.querySelector('[data-testid="make-button"]')!);
    expect(fake.commands()).toContain("save_clips");
    fake.answer("timeline", (a: { fileHash: string }) => ({ file_hash: a.fileHash, source_file: `/v/${a.fileHash}.mp4`, duration_s: 60, run_id: null, segments: [] }));
    fake.answer("probe_video", (a: { path: string }) => ({ file_hash: "h2", path: a.path, name: "h2.mp4", duration_s: 60 }));
    await act(async () => void (await stores.places.openProject("h2")));
    await settle();
    const shown = stores.places.get().face;
    await act(async () => { saved(); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    expect(stores.places.openHash()).toBe("h2");
    expect(stores.places.get().face).toBe(shown);
  });

  it("keeps a dismissed \"No new clips.\", a save's steps and the clips chosen over its progress across a look at the Highlight tab", async () => {
    fake.answer("results", { run_id: null, cut_path: null, needs_recut: false, asked_seconds: null, cut_clips: [], stills: [] });
    act(() => stores.answers.save("h1", { ...freshAnswers(null), make: "both" }));
    await open([clip(0, "One"), clip(20, "Two")]);
    fake.answer("find_clips", () => {
      fake.emit(PROGRESS_EVENT, { stage: "done", added: 0 });
      return { ok: true, code: 0, detail: null };
    });
    await act(async () => void (await stores.clipJobs.startFind(["/v/h1.mp4"], "h1", () => undefined)));
    await settle();
    expect(text('[data-testid="no-new"]')).toContain("No new clips.");
    await click(button("OK"));
    expect(container.querySelector('[data-testid="no-new"]')).toBeNull();

    let saved = () => undefined as void;
    fake.answer("save_clips", () => new Promise((resolve) => (saved = () => resolve({ ok: true, code: 0, detail: null }))));
    await press("k");
    await click(container.querySelector('[data-testid="make-button"]')!);
    // The save's progress page, with the highlight asked after the clips, is the same after a look at the Highlight tab.
    const progress = () => container.querySelector('[data-screen="clips"]')?.textContent ?? container.textContent;
    expect(progress()).toContain("Making highlight");
    await tab("Highlight");
    await tab("Clips");
    expect(progress()).toContain("Making highlight");
    await click(button("Show the clips as they're made") ?? button("Back to the clips"));
    await tab("Highlight");
    await tab("Clips");
    // The list, not the save's progress page; and no "No new clips." line again.
    expect(container.querySelector('[data-testid="no-new"]')).toBeNull();
    expect(button("Show the clips as they're made") ?? button("Back to the clips")).toBeUndefined();
    await act(async () => { saved(); await vi.advanceTimersByTimeAsync(1); });
  });
});
