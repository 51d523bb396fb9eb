// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mountApp, settle, type MountedApp } from "../test/mountApp";
import { installFake, refusal, type FakeBridge } from "../test/fakeBridge";
import type { AppStores } from "../stores/app";
import { APP_VERSION } from "../core/contract";
import { preloadScreens } from "../core/lazyScreen";
import type { RunController } from "../stores/runController";
import { clipsViewWith, clipWith, runStart } from "../test/views";

let fake: FakeBridge;
let run: RunController;
let container: HTMLDivElement;
let app: MountedApp;
let stores: AppStores;
const places = () => stores.places;

const screen = () => container.querySelector("[data-screen]")?.getAttribute("data-screen");

beforeAll(preloadScreens, 30000);

beforeEach(async () => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  fake.answer("health", { ffmpeg: true });
  fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION });
  fake.answer("library", [{ file_hash: "h1", name: "Our trip" }]);
  fake.answer("watch_state", { folder: null, present: false });
  fake.answer("restore_recents", null);
  fake.answer("timeline", (a: { fileHash: string }) => ({ file_hash: a.fileHash, source_file: `/v/${a.fileHash}.mp4`, duration_s: 60, run_id: 7, segments: [{ selected: true }] }));
  fake.answer("probe_video", (a: { path: string }) => {
    if (a.path.includes("bad")) throw refusal("unreadable", "That file could not be read. (broken)");
    if (a.path.includes("360")) throw refusal("not_stitched", "This is 360 footage straight from the camera: each lens as its own picture, not yet stitched into one.");
    const hash = "h" + a.path.replace(/\.mp4$/, "").replace(/\D/g, "");
    return { file_hash: hash, path: a.path, name: a.path.split("/").pop(), duration_s: 60 };
  });
  fake.answer("media", null);
  app = await mountApp();
  ({ container, stores, run } = app);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the application root", () => {
  it("passes the gate to the projects place", () => {
    expect(screen()).toBe("projects");
    expect(stores.library.get().entries).toHaveLength(1);
  });

  it("opens a video with a found clip on Keep, even with a highlight, and names it from the library", async () => {
    fake.answer("clips", { clips: [{ kept: false }] });
    await act(async () => { await places().openProject("h1"); });
    expect(screen()).toBe("clips");
    expect(container.querySelector('[data-testid="project-name"]')?.textContent).toBe("Our trip");
    expect(container.querySelector('[data-step="keep"]')?.getAttribute("aria-current")).toBe("step");
  });

  it("a 360 file that is not stitched stays home with the opening error", async () => {
    await act(async () => { await places().openProject("h9", "/v/360.insv"); });
    expect(screen()).toBe("projects");
    expect(places().get().project).toBeNull();
    expect(container.querySelector('[data-testid="home-error"]')?.textContent).toMatch(/^Tovu couldn't open that\. This is 360 footage/);
  });

  it("a damaged file shows the gentle opening error and no project", async () => {
    await act(async () => { await places().openVideoFile("/v/bad.mp4"); });
    expect(places().get().project).toBeNull();
    expect(stores.library.get().homeError).toBe("Tovu couldn't open that video. It may be damaged, or still copying — try it again once it's whole.");
  });

  it("three picked files of which two read start an arrangement of two; none readable says so", async () => {
    await act(async () => { await places().openPaths(["/v/1.mp4", "/v/bad.mp4", "/v/2.mp4"]); });
    expect(screen()).toBe("arrange");
    expect(places().get().reelClips?.map((c) => c.fileHash)).toEqual(["h1", "h2"]);
    await act(async () => { await places().openPaths(["/v/bad1.mp4", "/v/bad2.mp4", "/v/bad3.mp4"]); });
    expect(screen()).toBe("projects");
    expect(places().get().reelClips).toBeNull();
    expect(container.querySelector('[data-testid="home-error"]')?.textContent).toBe("None of those files could be read.");
  });

  it("opens a video known only by its found clips with its file, ready to set up again", async () => {
    fake.answer("timeline", { file_hash: "h5", source_file: null, duration_s: 0, run_id: null, segments: [] });
    fake.answer("clips", { file_hash: "h5", sources: ["/v/5.mp4"], clips: [] });
    await act(async () => { await places().openProject("h5"); });
    expect(fake.calls.filter((c) => c.command === "probe_video").map((c) => c.args.path)).toEqual(["/v/5.mp4"]);
    expect(places().get().info?.path).toBe("/v/5.mp4");
    expect(container.querySelector('[data-testid="project-name"]')?.textContent).toBe("5");
    expect(container.querySelector('[data-testid="setup-hint"]')?.textContent).not.toBe("Can't find this video. Reconnect its drive.");
  });

  it("a rename that moved files remounts the project view; one that did not keeps it", async () => {
    fake.answer("clips", null);
    await act(async () => { await places().openProject("h1"); });
    const before = container.querySelector("[data-screen]");
    fake.answer("rename_project", { name: "Beach", moved: false, note: null });
    await act(async () => { await places().rename("Beach"); });
    expect(container.querySelector("[data-screen]")).toBe(before);
    fake.answer("rename_project", { name: "Beach day", moved: true, note: "Moved the files." });
    let note: string | null = null;
    await act(async () => { note = await places().rename("Beach day"); });
    expect(note).toBe("Moved the files.");
    expect(container.querySelector("[data-screen]")).not.toBe(before);
    expect(container.querySelector('[data-testid="project-name"]')?.textContent).toBe("Beach day");
  });

  it("renames the open project from the bar, with its note or its failure for 8 seconds", async () => {
    fake.answer("clips", null);
    await act(async () => { await places().openProject("h1"); });
    const note = () => container.querySelector('[data-testid="rename-note"]')?.textContent;
    const rename = async (text: string) => {
      await act(async () => container.querySelector<HTMLButtonElement>('button[aria-label="Our trip. Rename"]')!.click());
      const field = container.querySelector<HTMLInputElement>('input[aria-label="Project name"]')!;
      await act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, text);
        field.dispatchEvent(new Event("input", { bubbles: true }));
        field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      });
      await act(async () => { await vi.advanceTimersByTimeAsync(0); });
    };
    fake.fail("rename_project", "The database is busy.");
    await rename("Beach");
    expect(note()).toBe("Tovu couldn't rename it. (The database is busy.)");
    expect(container.querySelector('[data-testid="project-name"]')?.textContent).toBe("Our trip");
    await act(async () => { await vi.advanceTimersByTimeAsync(8000); });
    expect(note()).toBeUndefined();

    fake.answer("rename_project", { name: "Beach", moved: false, note: "The name is saved; the folder couldn't be renamed." });
    await rename("Beach");
    expect(note()).toBe("The name is saved; the folder couldn't be renamed.");
    expect(container.querySelector('[data-testid="project-name"]')?.textContent).toBe("Beach");
    await act(async () => { await vi.advanceTimersByTimeAsync(7900); });
    expect(note()).toBeDefined();
    await act(async () => { await vi.advanceTimersByTimeAsync(200); });
    expect(note()).toBeUndefined();
  });

  it.each([true, false])("says a rename from the bar that fails after the user left the project where they are, once (back before its answer: %s)", async (backFirst) => {
    fake.answer("clips", null);
    await act(async () => { await places().openProject("h1"); });
    let refuse = (_why: unknown) => undefined as void;
    fake.answer("rename_project", () => new Promise((_resolve, reject) => (refuse = reject)));
    await act(async () => container.querySelector<HTMLButtonElement>('button[aria-label="Our trip. Rename"]')!.click());
    const field = container.querySelector<HTMLInputElement>('input[aria-label="Project name"]')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "Beach");
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    await act(async () => places().goHome());
    if (backFirst) await act(async () => { await places().openProject("h1"); });
    await act(async () => { refuse("The database is busy."); await vi.advanceTimersByTimeAsync(0); });
    const failed = "Tovu couldn't rename it. (The database is busy.)";
    const barSays = () => container.querySelector('[data-testid="rename-note"]')?.textContent;
    if (backFirst) expect(barSays()).toBe(failed);
    else {
      // Said on the home the user went to, and not again in the project's bar.
      expect(container.querySelector('[data-testid="home-note"]')?.textContent).toBe(failed);
      await act(async () => { await places().openProject("h1"); });
      expect(barSays()).toBeUndefined();
    }
  });

  it("every place the bar goes to first asks an open settings sheet to close", async () => {
    await act(async () => { await places().openPaths(["/v/1.mp4", "/v/2.mp4"]); });
    const sheet = () => container.querySelector('[role="dialog"][aria-label="Settings"]');
    const press = (place: string) => act(() => container.querySelector<HTMLButtonElement>(`button[data-place="${place}"]`)!.click());
    for (const place of ["arrange", "library", "projects"]) {
      press("settings");
      expect(sheet()).not.toBeNull();
      press(place);
      await act(async () => { await vi.advanceTimersByTimeAsync(320); });
      expect(sheet()).toBeNull();
    }
  });

  it.each([
    ["opened with Tovu", "tovu://opened-files"],
    ["dropped on the window", "tovu://drag-drop"],
  ])("takes files %s on any screen: a project's with settings open, the library's, an arrangement's", async (_, event) => {
    const opened = (paths: string[]) => act(() => fake.emit(event, { paths }));
    const sheet = () => container.querySelector('[role="dialog"][aria-label="Settings"]');
    const homeSays = () => container.querySelector('[data-screen="projects"] [role="status"]')?.textContent;

    fake.answer("clips", { clips: [{ startS: 0, endS: 5, kept: true }] });
    await act(async () => { await places().openProject("h1"); });
    act(() => stores.overlays.openSettings());
    expect([screen(), sheet() !== null]).toEqual(["clips", true]);
    fake.answer("clips", null);
    opened(["/v/3.mp4"]);
    await settle();
    // Every timeline here has a run: the video opens on its highlight.
    expect([places().openHash(), screen()]).toEqual(["h3", "highlight"]);
    expect(sheet()).toBeNull();

    act(() => places().enterLibrary());
    expect(screen()).toBe("library");
    opened(["/v/notes.txt"]);
    await settle();
    expect(screen()).toBe("projects");
    expect(homeSays()).toBe("notes.txt isn't a video Tovu can open.");
    await act(async () => { await vi.advanceTimersByTimeAsync(6000); });
    expect(homeSays()).toBeUndefined();

    // The arrangement being built is kept: the videos join it, one already in it is refused.
    await act(async () => { await places().openPaths(["/v/1.mp4", "/v/2.mp4"]); });
    opened(["/v/2.mp4", "/v/4.mp4"]);
    await settle();
    expect(screen()).toBe("arrange");
    expect(places().get().reelClips?.map((c) => c.fileHash)).toEqual(["h1", "h2", "h4"]);
    expect(places().get().refused).toEqual(["2.mp4"]);
  });

  it("keeps a video opened with Tovu waiting while a dialog asked from Settings is up, and takes it once the dialog's answer is taken", async () => {
    fake.answer("set_preferences", (a: Record<string, unknown>) => ({ onboarded: true, seenVersion: APP_VERSION, outputDir: a.outputDir }));
    let answer: (path: string) => void = () => undefined;
    vi.spyOn(fake, "openDialog").mockImplementation(() => new Promise<string>((resolve) => (answer = resolve)));
    const sheet = () => container.querySelector('[role="dialog"][aria-label="Settings"]');
    act(() => stores.overlays.openSettings("general"));
    await settle();
    const row = Array.from(sheet()!.querySelectorAll("div")).find((d) => d.textContent?.startsWith("Where things are saved"))!;
    await act(async () => Array.from(row.querySelectorAll("button")).find((b) => b.textContent === "Change")!.click());
    await settle();
    act(() => fake.emit("tovu://opened-files", { paths: ["/v/3.mp4"] }));
    await settle();
    expect([screen(), sheet() !== null, fake.commands().includes("probe_video")]).toEqual(["projects", true, false]);
    await act(async () => answer("/mnt/new"));
    await settle();
    expect(fake.calls.filter((c) => c.command === "set_preferences").map((c) => c.args)).toEqual([{ outputDir: "/mnt/new" }]);
    expect(fake.commands().indexOf("set_preferences")).toBeLessThan(fake.commands().indexOf("probe_video"));
    await act(async () => { await vi.advanceTimersByTimeAsync(320); });
    expect([places().openHash(), sheet()]).toEqual(["h3", null]);
  });

  it("saves a name being typed in the bar before files opened with Tovu take the user away", async () => {
    fake.answer("clips", null);
    fake.answer("rename_project", { name: "Beach", moved: false, note: null });
    await act(async () => { await places().openProject("h1"); });
    await act(async () => container.querySelector<HTMLButtonElement>('button[aria-label="Our trip. Rename"]')!.click());
    const field = container.querySelector<HTMLInputElement>('input[aria-label="Project name"]')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "Beach");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(document.activeElement).toBe(field);
    act(() => fake.emit("tovu://opened-files", { paths: ["/v/3.mp4"] }));
    await settle();
    expect(fake.calls.filter((c) => c.command === "rename_project").map((c) => c.args)).toEqual([{ fileHash: "h1", name: "Beach" }]);
    expect(places().openHash()).toBe("h3");
  });

  it("hears the screens: settings open at a page, and the open video's counts follow its clips", async () => {
    fake.answer("clips", null);
    await act(async () => { await places().openProject("h1"); });
    act(() => stores.clips.of("h1").show(clipsViewWith({ fileHash: "h1", clips: [clipWith({ startS: 0, endS: 5, kept: true }), clipWith({ startS: 9, endS: 14 })] })));
    act(() => stores.clips.of("other").show(clipsViewWith({ fileHash: "other", clips: [] })));
    expect(places().get().counts).toMatchObject({ found: 2, kept: 1 });
    act(() => stores.overlays.openSettings("ai"));
    expect(stores.overlays.get()).toMatchObject({ settingsOpen: true, settingsPage: "ai" });
    expect(container.querySelector('[role="dialog"][aria-label="Settings"]')).not.toBeNull();
  });

  it("reads the settings again when the account changes, and only then", async () => {
    const reads = () => fake.commands().filter((c) => c === "settings").length;
    const before = reads();
    fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, aiVia: "key", hasKey: true });
    await act(async () => stores.passStatus.markStale());
    expect(reads()).toBe(before);
    await act(async () => stores.passStatus.accountChanged());
    expect(reads()).toBe(before + 1);
    expect(stores.settings.get()).toMatchObject({ aiVia: "key", hasKey: true });
  });

  it("reads the settings again on coming back to the window, keeping them when that read fails", async () => {
    fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, showRecents: false });
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(stores.settings.get()).toMatchObject({ onboarded: true, showRecents: false });
    fake.fail("settings", "The settings file could not be read.");
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(stores.settings.get()).toMatchObject({ onboarded: true, showRecents: false });
  });

  it("a run that finishes reloads the library once", async () => {
    fake.answer("run_pipeline", { ok: true, code: 0, detail: null });
    const reloads = () => fake.commands().filter((c) => c === "library_if_changed").length;
    const before = reloads();
    await act(async () => { await run.start(runStart("h1", ["/v/h1.mp4"])); });
    expect(reloads()).toBe(before + 1);
  });

  it("an older opening that answers late does not replace a newer one", async () => {
    let release!: () => void;
    fake.answer("clips", (a: { fileHash: string }) =>
      a.fileHash === "slow" ? new Promise((resolve) => (release = () => resolve(null))) : null,
    );
    let slow!: Promise<boolean>;
    act(() => { slow = places().openProject("slow"); });
    await act(async () => { await places().openProject("h1"); });
    release();
    await act(async () => { await slow; });
    expect(places().get().project?.fileHash).toBe("h1");
  });
});
