// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { mountApp, settle, type MountedApp } from "../../test/mountApp";
import { COLLECTIONS_KEY } from "../../stores/collections";
import { APP_VERSION } from "../../core/contract";

let fake: FakeBridge;
let app: MountedApp;
const $ = (selector: string) => app.container.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => Array.from(app.container.querySelectorAll<HTMLElement>(selector));
const names = () => $$('[data-testid="card-name"]').map((e) => e.textContent);
const byText = (text: string) => Array.from(document.querySelectorAll<HTMLElement>("button")).find((b) => b.textContent?.trim() === text);
const press = async (element: HTMLElement | null | undefined) => {
  expect(element).toBeTruthy();
  await act(async () => element!.click());
  await settle();
};

/** Renames Beach from its card's menu. */
const rename = async (text: string) => {
  await press($('[aria-label="More for Beach"]'));
  await press(byText("Rename…"));
  const field = document.activeElement as HTMLInputElement;
  expect(field.getAttribute("aria-label")).toBe("Project name");
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(async () => field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
  await settle();
};

const entry = (hash: string, name: string, patch: Record<string, unknown> = {}) => ({
  file_hash: hash,
  source_file: `/v/${name}.mp4`,
  name,
  file_name: `${name}.mp4`,
  present: true,
  duration_s: 90,
  run_count: 0,
  still_count: 0,
  made_cut: false,
  cut_seconds: 0,
  last_seen: `2026-01-0${hash.length}`,
  ...patch,
});

beforeEach(async () => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  fake.answer("health", { ffmpeg: true });
  fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION });
  fake.answer("watch_state", { folder: null, present: false });
  fake.answer("library", [entry("a1", "Beach"), entry("a22", "Ski", { present: false }), entry("a333", "Party", { made_cut: true })]);
  fake.answer("clip_projects", [{ file_hash: "a1", sources: ["/v/Beach.mp4"], duration_s: 90, made_at: "2026-02-01", found: 9, kept: 5, saved: 2, posted: 0, poster: { path: "/p/beach.jpg", cx: 0.5, looked: true }, hidden: false }]);
  app = await mountApp();
});

afterEach(() => {
  app.unmount();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("the projects home", () => {
  it("shows a card per project, newest first, with its badge, and searches them", async () => {
    expect(names()).toEqual(["Beach", "Party", "Ski"]);
    expect($$('[data-testid="card-badge"]').map((e) => e.textContent)).toEqual(["3 kept to make", "Made", "File missing"]);
    const search = $('input[type="search"]') as HTMLInputElement;
    const type = async (text: string) => {
      await act(async () => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
        setter.call(search, text);
        search.dispatchEvent(new Event("input", { bubbles: true }));
      });
    };
    await type("missing");
    expect(names()).toEqual(["Ski"]);
    expect($('[data-testid="search-count"]')?.textContent).toBe("1 of 3");
    await type("zebra");
    expect($('[data-testid="nothing-found"]')?.textContent).toContain("No project matches “zebra”.");
    await press(byText("Show them all"));
    expect(names()).toHaveLength(3);
  });

  it("shows the landing's samples on the drop tile for a moment, and the first posters while pointed at", async () => {
    const pictures = () => $$('[data-testid="drop-pictures"] img').map((i) => i.getAttribute("src"));
    expect(pictures()).toEqual([]);
    await act(async () => app.stores.overlays.landedOnTile());
    expect(pictures()).toEqual(["/onboarding/clip-1.webp", "/onboarding/cut.webp"]);
    await act(async () => vi.advanceTimersByTime(1899));
    expect(pictures()).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(pictures()).toEqual([]);

    const tile = $('[data-testid="drop-tile"]')!;
    await act(async () => tile.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    expect(pictures()).toEqual(["app://tovu/local/p/beach.jpg"]);
    await act(async () => tile.dispatchEvent(new MouseEvent("mouseout", { bubbles: true })));
    expect(pictures()).toEqual([]);
  });

  it("stars a project, files it in a new collection, filters by shelf and undoes", async () => {
    await press($('[aria-label="Add Ski to Favourites"]'));
    expect($('[data-shelf="favourites"]')?.textContent).toBe("Favourites1");
    await press($('[data-shelf="favourites"]'));
    expect(names()).toEqual(["Ski"]);
    expect($('[data-testid="drop-tile"]')).toBeNull();
    await press($('[aria-label="Take Ski out of Favourites"]'));
    expect($('[data-testid="empty-shelf"]')?.textContent).toContain("No favourites yet");
    await press($('[data-shelf="all"]'));

    await press($('[aria-label="More for Party"]'));
    await press(byText("+ New collection…"));
    const field = document.activeElement as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, " Nights ");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect($('[data-testid="home-toast"]')?.textContent).toBe("Nights started, with one project in it.");
    const stored = JSON.parse(localStorage.getItem(COLLECTIONS_KEY)!);
    expect(stored.collections).toMatchObject([{ name: "Nights", projects: ["a333"] }]);

    await press($('[aria-label="More for Beach"]'));
    await press(byText("Nights"));
    expect($('[data-testid="home-toast"]')?.textContent).toBe("Added to Nights.Undo");
    await press(byText("Undo"));
    expect(JSON.parse(localStorage.getItem(COLLECTIONS_KEY)!).collections[0].projects).toEqual(["a333"]);
    await press($(`[data-shelf="${stored.collections[0].id}"]`));
    expect(names()).toEqual(["Party"]);
  });

  it("an Undo takes back only the change its toast names, keeping what was done after it", async () => {
    const stored = () => JSON.parse(localStorage.getItem(COLLECTIONS_KEY)!);
    app.stores.collections.change((s) => ({ ...s, collections: [{ id: "c1", name: "Nights", projects: ["a333"] }] }));
    await settle();
    // Stars pressed while the toast is up are changes of their own.
    const moves: [string, string[]][] = [["Ski", ["a22"]], ["Party", ["a333", "a22"]]];
    for (const [starred, favourites] of moves) {
      await press($('[aria-label="More for Beach"]'));
      await press(byText("Nights"));
      expect($('[data-testid="home-toast"]')?.textContent).toBe("Added to Nights.Undo");
      await press($(`[aria-label="Add ${starred} to Favourites"]`));
      await press(byText("Undo"));
      expect(stored().collections[0].projects).toEqual(["a333"]);
      expect(stored().favourites).toEqual(favourites);
    }
  });

  it("drags a card onto a shelf, and the press that ended the drag opens nothing", async () => {
    const favourites = $('[data-shelf="favourites"]')!;
    document.elementFromPoint = () => favourites;
    const card = $('[data-hash="a22"] button[aria-label="Open Ski"]')!;
    const pointer = (type: string, target: EventTarget, x: number) =>
      act(async () => target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: 10, button: 0 })));
    await pointer("pointerdown", card, 10);
    await pointer("pointermove", window, 13);
    expect($('[data-testid="drag-ghost"]')).toBeNull();
    await pointer("pointermove", window, 40);
    expect($('[data-testid="drag-ghost-name"]')?.textContent).toBe("Ski");
    expect($('[data-shelf="new"]')?.textContent).toBe("Drop to start one");
    const open = vi.spyOn(app.stores.places, "openProject").mockResolvedValue(false);
    await pointer("pointerup", window, 40);
    // Let go over a shelf, the ghost flies into it and is gone once there.
    expect($('[data-testid="drag-ghost"]')?.dataset.flight).toBe("shelf");
    await act(async () => vi.advanceTimersByTime(339));
    expect($('[data-testid="drag-ghost"]')).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect($('[data-testid="drag-ghost"]')).toBeNull();
    await press(card);
    expect(open).not.toHaveBeenCalled();
    await press(card);
    expect(open).toHaveBeenCalledWith("a22", undefined);
    expect($('[data-testid="home-toast"]')?.textContent).toBe("Added to Favourites.Undo");
    expect(app.stores.collections.current().favourites).toEqual(["a22"]);
  });

  it("flies a ghost let go elsewhere back to its card, and drops it at once under reduced motion", async () => {
    document.elementFromPoint = () => null;
    const card = $('[data-hash="a1"] button[aria-label="Open Beach"]')!;
    const pointer = (type: string, target: EventTarget, x: number) =>
      act(async () => target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: 10, button: 0 })));
    const ghost = () => $('[data-testid="drag-ghost"]');
    await pointer("pointerdown", card, 10);
    await pointer("pointermove", window, 60);
    expect(ghost()?.querySelector("img")?.getAttribute("src")).toContain("beach.jpg");
    await pointer("pointerup", window, 60);
    expect(ghost()?.dataset.flight).toBe("card");
    await act(async () => vi.advanceTimersByTime(379));
    expect(ghost()).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(ghost()).toBeNull();

    const matchMedia = window.matchMedia;
    window.matchMedia = ((query: string) => ({ matches: query.includes("reduce"), addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
    try {
      await pointer("pointerdown", card, 10);
      await pointer("pointermove", window, 60);
      expect(ghost()).not.toBeNull();
      await pointer("pointerup", window, 60);
      expect(ghost()).toBeNull();
    } finally {
      window.matchMedia = matchMedia;
    }
    expect(app.stores.collections.current().favourites).toEqual([]);
  });

  it("keeps the keyboard focus on a card while the windowed grid scrolls it out of the window and back", async () => {
    // A laid-out page: four columns of cards 279.5 pixels high (280 rounded) and 20 apart, the
    // grid 200 pixels down.
    let scrollY = 0;
    vi.spyOn(window, "scrollY", "get").mockImplementation(() => scrollY);
    vi.spyOn(Element.prototype, "clientWidth", "get").mockReturnValue(1000);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(280);
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(() => ({ top: 200 - scrollY, height: 279.5 }) as DOMRect);
    const style = window.getComputedStyle.bind(window);
    vi.spyOn(window, "getComputedStyle").mockImplementation((el, pseudo) =>
      el.querySelector(':scope > [data-testid="project-card"]') ? ({ gridTemplateColumns: "1fr 1fr 1fr 1fr", rowGap: "20px" } as CSSStyleDeclaration) : style(el, pseudo),
    );
    const scrollTo = async (y: number) => {
      scrollY = y;
      await act(async () => {
        window.dispatchEvent(new Event("scroll"));
        vi.advanceTimersByTime(50);
      });
    };
    fake.answer("library", Array.from({ length: 160 }, (_, i) => entry(`h${i}`, `Video ${i}`, { last_seen: `2026-01-01T00:${String(59 - Math.floor(i / 60)).padStart(2, "0")}:${String(59 - (i % 60)).padStart(2, "0")}` })));
    await act(async () => app.stores.library.reload());
    await settle();
    await scrollTo(0);
    const card = () => $('[data-testid="project-card"][data-hash="h2"]');
    const button = card()!.querySelector<HTMLButtonElement>("button")!;
    await act(async () => button.focus());

    // A jump: the cards that came into the window stand as placeholders of a card's height and
    // are drawn whole a few a frame, those on screen first (the grid's row 30 is the first on
    // screen: the drop tile and the project with clips come before h0).
    await scrollTo(200 + 299.5 * 30);
    const placeholders = () => $$("[data-windowed-placeholder]");
    expect(placeholders().length).toBeGreaterThan(0);
    expect(placeholders().every((p) => p.style.height === "279.5px")).toBe(true);
    const whole = () => $$('[data-testid="project-card"]:not([data-windowed-kept])').map((c) => (c as HTMLElement).dataset.hash);
    expect(whole()).toEqual(["h118", "h119", "h120", "h121"]);
    const waiting = placeholders().length;
    await act(async () => vi.advanceTimersByTime(20));
    expect(placeholders().length).toBe(waiting - 4);
    for (let frame = 0; frame < 10; frame++) await act(async () => vi.advanceTimersByTime(20));
    expect(placeholders()).toEqual([]);
    expect($('[data-testid="project-card"][data-hash="h60"]')).toBeNull();
    expect($('[data-testid="project-card"][data-hash="h124"]')).not.toBeNull();
    expect($$('[data-testid="project-card"]').length).toBeLessThan(60);
    // The rows drawn stand where they would with every row drawn, to the fraction of a pixel:
    // 27 rows of 299.5 pixels above them.
    expect(card()!.parentElement!.style.paddingTop).toBe("8086.5px");
    expect(document.activeElement).toBe(button);
    expect(card()?.dataset.windowedKept).toBe("true");

    await scrollTo(0);
    expect(card()!.querySelector("button")).toBe(button);
    expect(document.activeElement).toBe(button);
    expect(card()?.dataset.windowedKept).toBeUndefined();

    // Once the focus leaves the grid, a card scrolled away is not kept.
    await act(async () => button.blur());
    await scrollTo(200 + 299.5 * 30);
    expect(card()).toBeNull();
  });

  it("lists only the projects with clips while recent videos are switched off", async () => {
    app.unmount();
    fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION, show_recents: false });
    app = await mountApp();
    // Named after its source's file, as a project the library does not list.
    expect(names()).toEqual(["Beach.mp4"]);
  });

  it("takes a deleted project's page state with it: the same video added again starts clean", async () => {
    const { stores } = app;
    // Renamed, a clip trimmed (10–20 s became 12–20 s), an edit's failure kept.
    fake.answer("rename_project", (a: { name: string }) => ({ name: a.name, moved: false, note: null }));
    await act(async () => void (await stores.places.renameProject("a333", "Trip night")));
    let clips = [{ startS: 10, endS: 20, kept: false }];
    fake.answer("clips", () => ({ clips }));
    fake.answer("edit_clip", (a: { startS: number; edit: { startS?: number; kept?: boolean } }) => {
      clips = [{ ...clips[0], ...a.edit }];
      return { clips };
    });
    const before = stores.clips.of("a333");
    await act(async () => void (await before.load()));
    await act(async () => void (await before.edit({ startS: 10, endS: 20 }, { startS: 12, endS: 20 })));
    expect(before.undo.get().entries).toHaveLength(1);
    act(() => stores.unsaid.keep("highlight:a333", "That scene could not be removed."));

    fake.answer("delete_project", { copies_freed: 0, copies_kept: false, moved_files: 0, moved_bytes: 0, left_files: 0, trash_note: null });
    await press($('[aria-label="More for Party"]'));
    await press(byText("Delete project…"));
    await press(byText("Delete"));

    // Added again, its clips found afresh: the clip at 10–20 s is that clip, with nothing to take back.
    clips = [{ startS: 10, endS: 20, kept: false }];
    expect(stores.places.get().nameOverrides.a333).toBeUndefined();
    expect(stores.unsaid.take("highlight:a333")).toEqual([]);
    const again = stores.clips.of("a333");
    expect(again.undo.get().entries).toEqual([]);
    await act(async () => void (await again.load()));
    await act(async () => void (await again.edit({ startS: 10, endS: 20 }, { kept: true })));
    expect(fake.calls.filter((c) => c.command === "edit_clip").slice(-1)[0].args).toMatchObject({ fileHash: "a333", startS: 10, endS: 20 });
    expect(clips[0].kept).toBe(true);
  });

  it("deletes a project with what it made, forgets it on every shelf, and keeps the dialog on a failure", async () => {
    await act(async () => app.stores.collections.change(() => ({ favourites: ["a333", "a1"], collections: [{ id: "trips", name: "Trips", projects: [] }] })));
    await press($('[aria-label="More for Party"]'));
    await press(Array.from(document.querySelectorAll<HTMLElement>('[role="menuitemcheckbox"]')).find((b) => b.textContent?.includes("Trips")));
    expect($('[data-testid="home-toast"]')?.textContent).toBe("Added to Trips.Undo");
    fake.fail("delete_project", "The project is in use.");
    await press($('[aria-label="More for Party"]'));
    await press(byText("Delete project…"));
    const dialog = () => document.querySelector('[role="dialog"][aria-label="Delete project"]');
    expect(dialog()?.textContent).toContain("Also move what Tovu made — the clips, highlight and stills — to the Trash");
    await press(byText("Delete"));
    expect(dialog()?.textContent).toContain("Tovu couldn't delete it. (The project is in use.)");

    fake.answer("delete_project", { copies_freed: 0, copies_kept: false, moved_files: 2, moved_bytes: 2048, left_files: 0, trash_note: null });
    await act(async () => (dialog()!.querySelector('input[type="checkbox"]') as HTMLInputElement).click());
    await press(byText("Delete"));
    expect(fake.calls.filter((c) => c.command === "delete_project").slice(-1)[0].args).toEqual({ fileHash: "a333", trashMade: true });
    expect(dialog()).toBeNull();
    expect(names()).toEqual(["Beach", "Ski"]);
    expect($('[data-testid="home-note"]')?.textContent).toBe("Deleted “Party”. 2 files (2 KB) moved to the Trash.");
    expect(JSON.parse(localStorage.getItem(COLLECTIONS_KEY)!).favourites).toEqual(["a1"]);
    // The adding to Trips can no longer be undone: its notice went with the project.
    expect($('[data-testid="home-toast"]')).toBeNull();
  });

  // What the page kept of a video while its project was open: once the project is deleted, the
  // same video added again starts afresh.
  it.each<[string, (stores: MountedApp["stores"]) => unknown, (stores: MountedApp["stores"]) => unknown]>([
    ["the name it was given", (s) => s.places.update({ nameOverrides: { a333: "Old party" } }), (s) => s.places.get().nameOverrides.a333],
    ["a clip change's failure not yet said", (s) => s.clips.of("a333").update({ failures: ["Tovu couldn't keep that clip."] }), (s) => s.clips.of("a333").get().failures?.length || undefined],
    ["its clips' undo", (s) => s.clips.of("a333").undo.push({ label: "keep", run: async () => undefined }), (s) => s.clips.of("a333").undo.newest() ?? undefined],
    ["its clips as last read", (s) => s.clips.of("a333").line.read(async () => ({ clips: [{ startS: 1, endS: 9 }] }) as never), (s) => s.clips.of("a333").get().view ?? s.lines.of("clips:a333").get() ?? undefined],
    ["its finished run", (s) => s.run.update({ finished: [{ id: 4, fileHash: "a333", sourcePath: "/v/Party.mp4", name: "Party", summary: "", seen: false }] }), (s) => s.run.get().finished[0]],
    ["a highlight edit's failure not yet said", (s) => s.unsaid.keep("highlight:a333", "Tovu couldn't find that moment."), (s) => s.unsaid.get()["highlight:a333"]?.[0]],
    ["its highlight's undo", (s) => { s.highlightUndo.follow("a333:5"); s.highlightUndo.push({ label: "drop", run: async () => undefined }); }, (s) => s.highlightUndo.newest() ?? undefined],
    ["its preview's failure", (s) => s.previewFailures.setFailure("a333", "The preview could not be made."), (s) => s.previewFailures.of("a333") ?? undefined],
    ["what its page keeps (a make on its way)", (s) => s.pages.change("a333", { making: true }), (s) => s.pages.get().a333],
  ])("forgets %s with the deleted project", async (_what, keep, kept) => {
    await act(async () => void (await keep(app.stores)));
    await settle();
    expect(kept(app.stores)).toBeDefined();
    fake.answer("delete_project", { copies_freed: 0, copies_kept: false, moved_files: 0, moved_bytes: 0, left_files: 0, trash_note: null });
    await press($('[aria-label="More for Party"]'));
    await press(byText("Delete project…"));
    await press(byText("Delete"));
    expect(fake.calls.some((c) => c.command === "delete_project")).toBe(true);
    expect(kept(app.stores)).toBeUndefined();
  });

  it.each([
    ["name", '[data-testid="card-name"]'],
    ["summary line", '[data-testid="card-name"] + p'],
    ["badge", '[data-testid="card-badge"]'],
  ])("opens a project from its card's %s, as from its picture", async (_, selector) => {
    const open = vi.spyOn(app.stores.places, "openProject").mockResolvedValue(false);
    await press($(`[data-hash="a333"] ${selector}`));
    expect(open).toHaveBeenCalledWith("a333", "/v/Party.mp4");
  });
  it("renames a project from its menu, and says so in words when that fails", async () => {
    fake.fail("rename_project", "The database is busy.");
    await rename("Beach day");
    expect($('[data-testid="home-note"]')?.textContent).toBe("Tovu couldn't rename it. (The database is busy.)");
    expect(names()).toEqual(["Beach", "Party", "Ski"]);

    fake.answer("rename_project", { name: "Beach day", moved: true, note: "The name is saved; the folder couldn't be renamed." });
    fake.answer("library", [entry("a1", "Beach day"), entry("a22", "Ski", { present: false }), entry("a333", "Party", { made_cut: true })]);
    await rename("Beach day");
    expect(fake.calls.filter((c) => c.command === "rename_project").slice(-1)[0].args).toEqual({ fileHash: "a1", name: "Beach day" });
    expect(names()).toEqual(["Beach day", "Party", "Ski"]);
    expect($('[data-testid="home-note"]')?.textContent).toBe("The name is saved; the folder couldn't be renamed.");
  });
  it.each([
    ["the library", '[data-place="library"][aria-pressed="true"]', async () => press($('[data-place="projects"]')), '[data-testid="home-note"]'],
    ["the project renamed", '[data-testid="project-name"]', async () => undefined, '[data-testid="rename-note"]'],
  ])("says a rename from a card that fails after the user went to %s, there or on return", async (_, there, back, note) => {
    let refuse: (failure: unknown) => void = () => undefined;
    fake.answer("rename_project", () => new Promise((_, reject) => (refuse = reject)));
    fake.answer("clips", null);
    fake.answer("timeline", { file_hash: "a1", source_file: "/v/Beach.mp4", duration_s: 90, run_id: 7, segments: [{ selected: true }] });
    await rename("Beach day");
    await press(there.startsWith("[data-place") ? $('[data-place="library"]') : $('[aria-label="Open Beach"]'));
    expect($(there)).not.toBeNull();
    await act(async () => refuse("The database is busy."));
    await settle();
    await back();
    expect($(note)?.textContent).toBe("Tovu couldn't rename it. (The database is busy.)");
  });
  it("opens the video the app was started with, once, and says so when what it was given is no video", async () => {
    const given = (paths: string[]) => {
      let first = true;
      fake.answerBuiltin("window.opened_files", () => (first ? ((first = false), paths) : []));
    };
    const probes = () => fake.calls.filter((c) => c.command === "probe_video").map((c) => c.args.path);
    app.unmount();
    given(["/v/Lake swim.mp4"]);
    app = await mountApp();
    expect(probes()).toEqual(["/v/Lake swim.mp4"]);
    // Back on the home later, nothing opens again.
    app.unmount();
    app = await mountApp();
    expect(probes()).toEqual(["/v/Lake swim.mp4"]);

    app.unmount();
    given(["/v/notes.txt"]);
    app = await mountApp();
    expect(probes()).toEqual(["/v/Lake swim.mp4"]);
    expect(app.container.textContent).toContain("notes.txt isn't a video Tovu can open.");
  });

  it("opens the video the app was started with though the home was taken away before it came", async () => {
    let release = () => undefined as void;
    fake.answerBuiltin("window.opened_files", () => new Promise((resolve) => (release = () => resolve(["/v/First.mp4"]))));
    const probes = () => fake.calls.filter((c) => c.command === "probe_video").map((c) => c.args.path);
    app.unmount();
    app = await mountApp();
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    expect(app.container.querySelector('[data-screen="projects"]')).toBeNull();
    await act(async () => release());
    await settle();
    expect(probes()).toEqual(["/v/First.mp4"]);
  });

  it("fetches a link typed in the drop tile or pasted on the page, shows its card, and opens what came down", async () => {
    let finish: (o: unknown) => void = () => undefined;
    fake.answer("fetch_link", () => new Promise((resolve) => (finish = resolve)));
    fake.answer("cancel_run", null);
    const field = $('input[aria-label="Paste a link to a video"]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "example.com/watch/1");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect($('[data-testid="link-hint"]')?.textContent).toBe("Only post clips of videos you have the right to use.");
    await press($('button[aria-label="Get the video"]'));
    expect(fake.lastCall()).toEqual({ command: "fetch_link", args: { url: "https://example.com/watch/1", update: false } });
    expect($('[data-testid="link-running"]')?.textContent).toContain("Getting it, as a new project");
    expect($('[data-testid="link-card"]')?.textContent).toContain("Reading the link · example.com");

    const paste = (text: string) => {
      const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
      Object.defineProperty(event, "clipboardData", { value: { getData: () => text } });
      document.body.dispatchEvent(event);
      return event;
    };
    await act(async () => paste("https://other.org/v"));
    expect(fake.calls.filter((c) => c.command === "fetch_link")).toHaveLength(1);
    await press(byText("Stop"));
    expect(byText("Stopping…")).toBeTruthy();
    await act(async () => finish({ ok: false, code: null, detail: "cancelled" }));
    await settle();
    expect($('[data-testid="link-card"]')).toBeNull();
    expect($('[data-testid="link-error"]')).toBeNull();

    const open = vi.spyOn(app.stores.places, "openVideoFile").mockResolvedValue();
    let event: ClipboardEvent | null = null;
    await act(async () => { event = paste("  http://127.0.0.1:8/trip.mp4 "); });
    expect(event!.defaultPrevented).toBe(true);
    fake.emit("tovu://progress", { stage: "done", path: "/out/From links/trip [0a1b2c3d4e5].mp4" });
    await act(async () => finish({ ok: true, code: 0, detail: null }));
    await settle();
    expect(open).toHaveBeenCalledWith("/out/From links/trip [0a1b2c3d4e5].mp4");
  });

  it("holds the link's start while the engine runs a job that won't give way, and lets a refusal's line go once it no longer holds", async () => {
    const engine = (running: boolean, yieldable = false) => act(async () => fake.emit("tovu://engine", { running, yieldable, background: false }));
    const field = $('input[aria-label="Paste a link to a video"]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "https://example.com/watch/1");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const get = () => $('button[aria-label="Get the video"]') as HTMLButtonElement;
    const paste = () => {
      const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
      Object.defineProperty(event, "clipboardData", { value: { getData: () => "https://other.org/v" } });
      document.body.dispatchEvent(event);
      return event;
    };
    // A highlight being made elsewhere: neither the button nor a paste starts a download.
    await engine(true);
    expect([get().disabled, get().title]).toEqual([true, "Tovu is busy"]);
    await act(async () => void field.form!.requestSubmit());
    expect(paste().defaultPrevented).toBe(false);
    // Previews being prepared give way to a download.
    await engine(true, true);
    expect([get().disabled, get().title]).toEqual([false, "Get the video"]);
    // A job that began as the button was pressed: the refusal is said while it runs, and goes with it.
    fake.fail("fetch_link", refusal("busy", "Tovu is already working on something."));
    await engine(false);
    await press(get());
    await engine(true);
    expect($('[data-testid="link-error"]')?.textContent).toBe("Tovu is already working on something.");
    await engine(false);
    expect($('[data-testid="link-error"]')).toBeNull();
    expect(fake.calls.filter((c) => c.command === "fetch_link")).toHaveLength(1);
  });

  /** Asks for a link's video from the drop tile, then goes on to the library while it comes down. */
  async function fetchThenGoToLibrary() {
    const field = $('input[aria-label="Paste a link to a video"]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "https://example.com/watch/1");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await press($('button[aria-label="Get the video"]'));
    await act(async () => app.stores.places.enterLibrary());
    await settle();
  }

  it("leaves a video that came down while the user was elsewhere on the home as its card, without taking them there", async () => {
    let finish: (o: unknown) => void = () => undefined;
    fake.answer("fetch_link", () => new Promise((resolve) => (finish = resolve)));
    fake.answer("probe_video", { file_hash: "t1", path: "/out/trip.mp4", name: "trip.mp4", duration_s: 30, width: 1920, height: 1080 });
    fake.answer("note_opened", true);
    await fetchThenGoToLibrary();
    const open = vi.spyOn(app.stores.places, "openVideoFile");
    fake.answer("library", [entry("a1", "Beach"), entry("t1", "trip")]);
    fake.emit("tovu://progress", { stage: "done", path: "/out/trip.mp4" });
    await act(async () => finish({ ok: true, code: 0, detail: null }));
    await settle();
    expect(open).not.toHaveBeenCalled();
    expect(app.stores.places.get().inLibrary).toBe(true);
    expect(fake.calls.find((c) => c.command === "note_opened")?.args).toEqual({ fileHash: "t1", sourceFile: "/out/trip.mp4", durationS: 30 });
    await act(async () => app.stores.places.goHome());
    await settle();
    expect(names()).toContain("trip");
  });

  it("says on the home that a video which came down while the user was elsewhere could not be read", async () => {
    let finish: (o: unknown) => void = () => undefined;
    fake.answer("fetch_link", () => new Promise((resolve) => (finish = resolve)));
    fake.answer("probe_video", () => Promise.reject(refusal("unreadable", "moov atom not found")));
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await fetchThenGoToLibrary();
    fake.emit("tovu://progress", { stage: "done", path: "/out/broken.mp4" });
    await act(async () => finish({ ok: true, code: 0, detail: null }));
    await settle();
    expect(app.stores.places.get().inLibrary).toBe(true);
    await act(async () => app.stores.places.goHome());
    await settle();
    expect(document.body.textContent).toContain("Tovu couldn't open that video. It may be damaged, or still copying — try it again once it's whole.");
    expect(fake.calls.filter((c) => c.command === "note_opened")).toHaveLength(0);
  });

  it("shows the newest projects while the rest arrive, says the search covers only those read, then searches them all", async () => {
    const many = Array.from({ length: 70 }, (_, i) => entry(`h${String(i).padStart(3, "0")}`, `clip ${i}`, { last_seen: new Date(Date.UTC(2026, 2, 1, 0, 0, 99 - i)).toISOString() }));
    let release: () => void = () => undefined;
    fake.answer("library", many);
    fake.answer("library_if_changed", ({ limit, after }: { limit: number; after?: { fileHash: string } }) => {
      const from = after ? many.findIndex((e) => e.file_hash === after.fileHash) + 1 : 0;
      const page = { tag: `${from}`, entries: many.slice(from, from + limit) };
      return after ? new Promise((r) => (release = () => r(page))) : page;
    });
    // A fresh start: the first reading of the list is the one shown as it arrives.
    app.unmount();
    app = await mountApp();
    await settle();
    expect(names()[0]).toBe("clip 0");
    expect($('[data-testid="home-arriving"]')?.textContent).toBe(
      "Still reading your projects: 60 so far. Search, shelves and counts take in the rest as it comes.",
    );
    expect($('[data-testid="search-count"]')).toBeNull();
    await act(async () => release());
    await settle();
    expect($('[data-testid="home-arriving"]')).toBeNull();
    const search = $('input[type="search"]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(search, "clip 69");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settle();
    expect(names()).toEqual(["clip 69"]);
    expect($('[data-testid="search-count"]')?.textContent).toBe("1 of 71"); // and the clip project of its own
  });
});
