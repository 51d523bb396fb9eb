// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_VERSION } from "../../core/contract";
import { preloadScreens } from "../../core/lazyScreen";
import { shortcuts } from "../../core/shortcuts";
import type { Face } from "../../stores/projectRules";
import { refusal, type FakeBridge } from "../../test/fakeBridge";
import { installWindowFake, mountApp, settle, type MountedApp } from "../../test/mountApp";

let fake: FakeBridge;
let app: MountedApp;
const root = () => app.container;
const button = (name: string, within: ParentNode = root()) =>
  Array.from(within.querySelectorAll("button")).find((b) => b.textContent === name || b.title === name || b.getAttribute("aria-label") === name);
const tab = (name: string) => Array.from(root().querySelectorAll('[role="tab"]')).find((t) => t.textContent?.startsWith(name));
async function click(element: Element | undefined) {
  expect(element).toBeTruthy();
  await act(async () => void (element as HTMLElement).click());
  await settle();
}
async function press(key: string) {
  await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key, bubbles: true })));
  await settle();
}
async function show(face: Face) {
  await act(async () => app.stores.places.showFace(face));
  await settle();
}

/** Opens Keep's side editor at its Extras tab and presses what `control` finds there. */
async function inSideExtras(control: () => Element | undefined) {
  await press("e");
  await click(tab("Extras"));
  await click(control());
}
/** Shuts Keep's side editor; the panel slides shut before it goes. */
async function shutSide() {
  await press("e");
  await settle();
}

const clip = (startS: number, title: string) => ({
  startS, endS: startS + 10, title, kept: false, score: 0.8,
  words: [[startS + 1, startS + 1.5, "hello"], [startS + 8, startS + 8.4, "there."]],
});

beforeAll(preloadScreens, 30000);

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installWindowFake();
  fake.answer("timeline", { file_hash: "h1", source_file: "/v/h1.mp4", duration_s: 120, run_id: 5, segments: [{ id: 1, transcript: "we made it" }] });
  fake.answer("probe_video", { file_hash: "h1", path: "/v/h1.mp4", name: "h1.mp4", duration_s: 120, width: 1920, height: 1080 });
  fake.answer("clips", { fileHash: "h1", durationS: 120, clips: [clip(0, "One"), clip(20, "Two")] });
  fake.answer("results", { run_id: 5, cut_path: "/out/h1.mp4", needs_recut: false, asked_seconds: 30, cut_clips: [{ id: 1, start_s: 10, end_s: 22, kept: true, marked: false }], stills: [] });
  fake.answer("set_clip_style", (a: { style: object }) => ({ clip_style: a.style }));
  // A second brand kit, so that the video's kit can be chosen in the clip editor.
  fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, brandKits: [{ id: "k1", name: "Studio" }] });
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  app = await mountApp();
  // A logo to move to another corner.
  await act(async () => void (await app.stores.clipStyle.changeStyle({ logo: "/home/u/logo.png", logoCorner: "bottom-right" })));
  await act(async () => void (await app.stores.places.openProject("h1")));
  await settle();
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Keep's tab", () => {
  it("is the video's: the Library and another video between leave it as it was, and the other video opens on its own", async () => {
    const shown = () => root().querySelector('[role="tab"][aria-selected="true"]')?.getAttribute("data-tab");
    fake.answer("timeline", (a: { fileHash: string }) => ({ file_hash: a.fileHash, source_file: `/v/${a.fileHash}.mp4`, duration_s: 120, run_id: 5, segments: [{ id: 1, transcript: "we made it" }] }));
    fake.answer("probe_video", (a: { path: string }) => ({ file_hash: a.path.includes("h2") ? "h2" : "h1", path: a.path, name: a.path.slice(3), duration_s: 120, width: 1920, height: 1080 }));
    expect(shown()).toBe("clips");
    await click(root().querySelector('[data-tab="cut"]')!);
    expect(shown()).toBe("cut");
    await act(async () => void (await app.stores.places.openProject("h2", "/v/h2.mp4")));
    await settle();
    expect(shown()).toBe("clips");
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    await act(async () => void (await app.stores.places.openProject("h1", "/v/h1.mp4")));
    await settle();
    expect(shown()).toBe("cut");
  });
});

// A change of the look goes to the settings; refused once its editor has closed, the user is
// in the project, which says so on the face they are at.
describe("a look's change the settings refuse after its editor closed", () => {
  it.each([
    {
      editor: "the side clip editor",
      face: "clips" as Face,
      change: () => inSideExtras(() => button("Progress bar")),
      close: shutSide,
    },
    {
      editor: "the side clip editor, its video's brand kit",
      face: "clips" as Face,
      command: "set_project_kit",
      change: () => inSideExtras(() => button("Studio", root().querySelector('[role="group"][aria-label="Brand kit for this video"]')!)),
      close: shutSide,
    },
    {
      editor: "the full clip editor",
      face: "clips" as Face,
      change: async () => {
        await press("e");
        await click(button("Open the full editor"));
        await click(tab("Reframe"));
        await click(button("1:1", root().querySelector('[role="group"][aria-label="Shape"]')!));
      },
      // Back to the list, where the side editor it was opened from is shut too.
      close: async () => {
        await press("Escape");
        await shutSide();
      },
    },
    {
      editor: "the highlight's look sheet",
      face: "timeline" as Face,
      change: async () => {
        await click(root().querySelector('[data-tab="cut"]')!);
        await click(root().querySelector('[data-testid="look-button"]')!);
        await click(Array.from(root().querySelectorAll('[data-testid="highlight-sheet"] [role="tab"]')).find((t) => t.firstChild?.textContent === "Extras"));
        await click(root().querySelector('[aria-label="Logo, top left"]')!);
      },
      close: () => click(button("Close (Esc)")),
    },
  ])("is said once at the top of the project, from $editor", async ({ face, command = "set_clip_style", change, close }) => {
    await show(face);
    let refuse: (failure: unknown) => void = () => undefined;
    const before = fake.calls.filter((c) => c.command === command).length;
    fake.answer(command, () => new Promise((_resolve, reject) => (refuse = reject)));
    await change();
    expect(fake.calls.filter((c) => c.command === command)).toHaveLength(before + 1);
    await close();
    expect(tab("Extras")).toBeUndefined();
    expect(root().querySelector('[data-widget="side-panel"], [data-testid="highlight-sheet"]')).toBeNull();
    await act(async () => { refuse(refusal("refused", "Tovu couldn't write its settings.")); await vi.advanceTimersByTimeAsync(1); });
    await settle();
    const said = () => Array.from(root().querySelectorAll('[role="alert"]')).filter((a) => a.textContent === "That didn't save. Tovu couldn't write its settings.").length;
    expect(root().querySelector('[data-testid="project-note"]')?.textContent).toBe("That didn't save. Tovu couldn't write its settings.");
    expect(said()).toBe(1);
    // Said, it is not said again on the way to another face and back.
    await show("results");
    await show(face);
    expect(said()).toBe(0);
    await act(async () => app.stores.overlays.openSettings("media"));
    await settle();
    expect(said()).toBe(0);
  });
});
