// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refusal, type FakeBridge } from "../../test/fakeBridge";
import { installWindowFake, mountApp, settle, type MountedApp } from "../../test/mountApp";
import { projectPaths } from "../../stores/places";
import { shortcuts } from "../../core/shortcuts";

let fake: FakeBridge;
let app: MountedApp;
const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const screen = () => $("[data-screen]")?.getAttribute("data-screen");
const button = (text: string) => Array.from(document.querySelectorAll<HTMLElement>("button")).find((b) => b.textContent?.trim() === text);

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installWindowFake();
  fake.answer("probe_video", (a: { path: string }) => ({ file_hash: `h${a.path.replace(/\D/g, "")}`, path: a.path, name: a.path.split("/").pop(), duration_s: 60 }));
  app = await mountApp();
  await act(async () => { await app.stores.places.openPaths(["/v/1.mp4", "/v/2.mp4"]); });
  await settle();
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("opening an arrangement as one reel", () => {
  it.each([
    ["its identity", "reel_identity"],
    ["its timeline", "timeline"],
  ])("when %s cannot be read, goes to the projects home, which says why, and the arrangement stays in the bar", async (_, command) => {
    fake.answer("reel_identity", "r12");
    fake.answer("reel", null);
    fake.answer("clips", null);
    fake.answer("timeline", { file_hash: "r12", source_file: "", duration_s: 0, run_id: null, segments: [] });
    fake.fail(command, refusal("other", "The work folder is unreadable."));
    expect(screen()).toBe("arrange");
    await act(async () => button("Open this reel")?.click());
    await settle();
    expect(screen()).toBe("projects");
    expect(app.stores.places.get().project).toBeNull();
    expect($('[data-testid="home-error"]')?.textContent).toBe("Tovu couldn't open that. The work folder is unreadable.");
    expect(app.stores.places.get().reelClips).toHaveLength(2);
  });
});

describe("rearranging an open reel in its Set up", () => {
  const members = [1, 2, 3].map((n) => ({ source_file: `/v/${n}.mp4`, file_hash: `h${n}`, duration_s: 60, name: `${n}.mp4` }));
  const reelPaths = () => projectPaths(app.stores.places.get());
  async function openReel() {
    fake.answer("reel_identity", (a: { hashes: string[] }) => `r${a.hashes.join("").replace(/\D/g, "")}`);
    fake.answer("reel", (a: { fileHash: string }) => ({ name: "Trip", clips: a.fileHash.slice(1).split("").map((n) => members[Number(n) - 1]) }));
    fake.answer("clips", null);
    fake.answer("timeline", (a: { fileHash: string }) => ({ file_hash: a.fileHash, source_file: "", duration_s: 0, run_id: null, segments: [] }));
    await act(async () => { await app.stores.places.openReel(members.map((m) => ({ path: m.source_file, name: m.name, fileHash: m.file_hash, durationS: 60, strip: null, stripPath: null }))); });
    await settle();
    expect($('[data-testid="home-error"]')?.textContent ?? "").toBe("");
    expect(screen()).toBe("setup");
    await act(async () => button("Rearrange")?.click());
    await settle();
  }
  const row = (name: string) => Array.from(document.querySelectorAll<HTMLElement>('[data-widget="arrange"] li')).find((li) => li.textContent?.includes(name))!;

  it("leaves the reel as it was on Cancel, whatever was moved or taken out", async () => {
    await openReel();
    await act(async () => row("1.mp4").querySelector<HTMLElement>('[aria-label="Remove from the reel"]')!.click());
    await act(async () => row("3.mp4").querySelector<HTMLElement>('[aria-label="Move earlier"]')!.click());
    expect($('[data-testid="arrange-header"]')?.textContent).toContain("2 videos");
    await act(async () => button("Cancel")?.click());
    await settle();
    expect($('[data-widget="arrange"]')).toBeNull();
    expect(reelPaths()).toEqual(["/v/1.mp4", "/v/2.mp4", "/v/3.mp4"]);
    expect($('[data-testid="setup-meta"]')?.textContent).toContain("3 videos");
    // Rearranging again starts from the reel as it is.
    await act(async () => button("Rearrange")?.click());
    expect($('[data-testid="arrange-header"]')?.textContent).toContain("3 videos");
  });

  it("opens the arrangement where the user sees it", async () => {
    const shown: Element[] = [];
    // jsdom lays nothing out and has no scrolling of its own.
    Element.prototype.scrollIntoView ??= () => undefined;
    vi.spyOn(Element.prototype, "scrollIntoView").mockImplementation(function (this: Element) {
      shown.push(this);
    });
    await openReel();
    expect(shown).toContain($('[data-widget="arrange"]'));
  });

  it("moves with its buttons without selecting their row: the selection follows the moved video, and ✕ only clamps it", async () => {
    await openReel();
    const names = () => Array.from(document.querySelectorAll('[data-widget="arrange"] li')).map((li) => li.querySelector("[title]")?.textContent);
    const selected = () => document.querySelector('[data-widget="arrange"] li[aria-selected="true"] [title]')?.textContent;
    await act(async () => row("1.mp4").querySelector<HTMLElement>('[aria-label="Move later"]')!.click());
    expect(names()).toEqual(["2.mp4", "1.mp4", "3.mp4"]);
    expect(selected()).toBe("1.mp4");
    await act(async () => void shortcuts.dispatch(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true })));
    expect(names()).toEqual(["2.mp4", "3.mp4", "1.mp4"]);
    await act(async () => row("2.mp4").querySelector<HTMLElement>('[aria-label="Remove from the reel"]')!.click());
    expect(names()).toEqual(["3.mp4", "1.mp4"]);
    expect(selected()).toBe("1.mp4");
    for (const name of ["3.mp4", "1.mp4"]) await act(async () => row(name).querySelector<HTMLElement>('[aria-label="Remove from the reel"]')!.click());
    expect($('[data-testid="arrange-header"]')?.textContent).toBe("0 videos · 0.0s");
  });

  it("changes the reel with \"Use this order\" only", async () => {
    await openReel();
    await act(async () => row("3.mp4").querySelector<HTMLElement>('[aria-label="Move earlier"]')!.click());
    expect(reelPaths()).toEqual(["/v/1.mp4", "/v/2.mp4", "/v/3.mp4"]);
    await act(async () => button("Use this order")?.click());
    await settle();
    expect(reelPaths()).toEqual(["/v/1.mp4", "/v/3.mp4", "/v/2.mp4"]);
  });
});
