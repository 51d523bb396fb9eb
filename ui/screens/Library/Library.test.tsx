// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { shortcuts } from "../../core/shortcuts";
import { refusal, type FakeBridge } from "../../test/fakeBridge";
import { cutRow, installLibraryFake, today } from "../../test/libraryScreen";
import { mountApp, settle, type MountedApp } from "../../test/mountApp";
import { COUNTS_KEY } from "./library";
import { renameCut } from "../../commands/library";

let fake: FakeBridge;
let app: MountedApp;
const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const tiles = () => Array.from(document.querySelectorAll<HTMLElement>('[data-testid="library-tile"]')).map((t) => t.getAttribute("aria-label"));
const press = async (element: HTMLElement | null | undefined) => {
  expect(element).toBeTruthy();
  await act(async () => element!.click());
  await settle();
};
beforeEach(async () => {
  vi.useFakeTimers();
  fake = installLibraryFake();
  fake.answer("cuts_made", [cutRow(2, "Lake (2)", { still_count: 4 }), cutRow(1, "Lake")]);
  fake.answer("clip_projects", [{ file_hash: "a1", sources: ["/v/Lake.mp4"], saved: 1, hidden: false }]);
  fake.answer("clips", { fileHash: "a1", sources: ["/v/Lake.mp4"], clips: [{ startS: 3, endS: 20, title: "Jump", kept: true, saved: { path: "/out/Lake/clip-1.mp4", at: today } }] });
  fake.answer("archived_clips", []);
  fake.answer("results", { stills: [] });
  app = await mountApp();
});

afterEach(() => {
  app.unmount();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("the library screen", () => {
  it("lists what was made, filters and searches it, and opens each in the viewer", async () => {
    await act(async () => app.stores.places.enterLibrary());
    expect($('[data-screen="library"]')?.textContent).toContain("Everything you've made, saved in Videos/Tovu");
    await settle();
    expect(tiles()).toEqual(["Play Highlight cut (2)", "Look through Highlight cut (2), 4 stills", "Play Highlight", "Play Jump"]);
    expect($('[data-filter="Cuts"]')?.textContent).toBe("Highlights 2");
    expect(JSON.parse(localStorage.getItem(COUNTS_KEY)!)).toEqual({ All: 4, Cuts: 2, Clips: 1, Stills: 1, Posted: 0 });

    await press($('[data-filter="Clips"]'));
    expect(tiles()).toEqual(["Play Jump"]);
    await press($('[data-filter="Posted"]'));
    expect($('[data-testid="library-empty"]')?.textContent).toBe("Nothing posted yet");
    await press($('[data-filter="All"]'));
    const search = $('input[aria-label="Search the library"]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(search, "still");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(tiles()).toEqual(["Look through Highlight cut (2), 4 stills"]);
    expect($('[data-testid="search-count"]')?.textContent).toBe("1 of 4");
    await act(async () => search.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(tiles()).toHaveLength(4);

    const first = $('[data-key="cut-2"]')!;
    await press(first);
    const viewer = () => $('[role="dialog"]');
    expect(viewer()?.getAttribute("aria-label")).toBe("Cut: Highlight cut (2)");
    await press($('button[aria-label="The next one"]'));
    expect(viewer()?.getAttribute("aria-label")).toBe("Set of stills: Highlight cut (2), 4 stills");
    await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "Escape" })));
    await settle();
    expect(viewer()).toBeNull();
    expect(document.activeElement).toBe($('[data-key="stills-2"]'));
  });

  it.each([
    ["a kept clip", "Play Jump", "clip:a1:3-20"],
    ["the newest highlight", "Play Highlight cut (2)", "cut:2"],
  ])("posts %s from the viewer on its project's Post step, on that item's row", async (_, tile, row) => {
    const openPost = vi.spyOn(app.stores.places, "openPost").mockResolvedValue();
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    await press($(`[data-testid="library-tile"][aria-label="${tile}"]`));
    await press(Array.from(document.querySelectorAll<HTMLElement>('[role="dialog"] button')).find((b) => b.textContent === "Post"));
    expect(openPost).toHaveBeenCalledWith("a1", "/v/Lake.mp4");
    expect(app.stores.posting.takeRow("a1")).toBe(row);
    expect($('[role="dialog"]')).toBeNull();
  });

  it("draws only the first rows of a long library, and gives the focus back to a tile the viewer moved on to beyond them", { timeout: 30000 }, async () => {
    fake.answer(
      "cuts_made",
      Array.from({ length: 120 }, (_, i) => cutRow(200 - i, `Lake ${i}`, { made_at: new Date(Date.now() - i * 1000).toISOString() })),
    );
    fake.answer("clip_projects", []);
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    expect(tiles().length).toBeGreaterThan(0);
    expect(tiles().length).toBeLessThan(120);

    await press($('[data-key="cut-200"]'));
    for (let i = 0; i < 110; i++) await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowRight" })));
    expect($('[role="dialog"]')?.getAttribute("aria-label")).toBe("Cut: Lake 110");

    expect($('[data-key="cut-90"]')).toBeNull();
    const scrolled = vi.spyOn(window, "scrollTo").mockImplementation(() => {});
    await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "Escape" })));
    await settle();
    expect($('[role="dialog"]')).toBeNull();
    expect(document.activeElement).toBe($('[data-key="cut-90"]'));
    expect(scrolled).toHaveBeenCalled();
    expect(tiles().length).toBeLessThan(120);
  });

  it.each([
    ["a highlight", "Play Highlight cut (2)"],
    ["a kept clip", "Play Jump"],
  ])("opening the project of %s whose read fails leaves for the projects home, which says why", async (_, tile) => {
    fake.answer("restore_recents", null);
    fake.fail("timeline", refusal("other", "The work folder is unreadable."));
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    await press($(`[data-testid="library-tile"][aria-label="${tile}"]`));
    await press(Array.from(document.querySelectorAll<HTMLElement>('[role="dialog"] button')).find((b) => b.textContent === "Open project"));
    expect($("[data-screen]")?.getAttribute("data-screen")).toBe("projects");
    expect(app.stores.places.get().project).toBeNull();
    expect($('[data-testid="home-error"]')?.textContent).toBe("Tovu couldn't open that. The work folder is unreadable.");
  });

  it("reads what was made once a highlight's rename on its way is written, so its tile is the renamed one", async () => {
    let renamed = false;
    fake.answer("cuts_made", () => [cutRow(2, renamed ? "Beach" : "Lake (2)"), cutRow(1, "Lake")]);
    let write = () => undefined as void;
    fake.answer("rename_cut", () => new Promise((resolve) => (write = () => resolve((renamed = true)))));
    // Renamed on Made, which the user leaves at once for the library.
    const renaming = app.stores.lines.of("cut-name:a1:2").save(() => renameCut("a1", "Beach", 2).then(() => null));
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    expect(fake.commands()).not.toContain("cuts_made");
    await act(async () => {
      write();
      await renaming;
    });
    await settle();
    expect(tiles()).toContain("Play Beach");
  });

  it("says when the library cannot be read, and tries again", async () => {
    fake.fail("archived_clips", "The clips folder is unreadable.");
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    expect($('[data-testid="library-error"]')?.textContent).toContain("The library could not be read");
    expect($('[data-testid="library-error"]')?.textContent).toContain("The clips folder is unreadable.");
    fake.answer("archived_clips", []);
    await press(Array.from(document.querySelectorAll("button")).find((b) => b.textContent === "Try again"));
    expect(tiles()).toHaveLength(4);
  });
});
