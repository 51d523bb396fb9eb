// @vitest-environment jsdom
// A large library read a page at a time. A file of its own: the screen keeps the last whole
// list for the page's life, and this starts without one.
import { act } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../test/fakeBridge";
import { cutRow, installLibraryFake } from "../../test/libraryScreen";
import { mountApp, settle, type MountedApp } from "../../test/mountApp";
import { Lines } from "../../stores/line";
import { FIRST_RUNS, readCuts, RUNS_PER_PAGE } from "./useLibraryItems";

let fake: FakeBridge;
let app: MountedApp;
const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const tiles = () => Array.from(document.querySelectorAll<HTMLElement>('[data-testid="library-tile"]')).map((t) => t.getAttribute("aria-label"));
beforeEach(async () => {
  vi.useFakeTimers();
  fake = installLibraryFake();
  fake.answer("clip_projects", []);
  fake.answer("archived_clips", []);
  app = await mountApp();
});

afterEach(() => {
  app.unmount();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

it("shows the newest highlights before the rest is read, reads the rest a page at a time, then searches it all", { timeout: 30000 }, async () => {
    const rows = Array.from({ length: FIRST_RUNS + 40 }, (_, i) => cutRow(500 - i, `Lake ${i}`, { made_at: new Date(Date.now() - i * 1000).toISOString() }));
    let release = () => {};
    const rest = new Promise<void>((r) => (release = r));
    fake.answer("cuts_made", async ({ limit, beforeRun }: { limit?: number; beforeRun?: number }) => {
      const older = rows.filter((r) => beforeRun === undefined || r.run_id < beforeRun);
      if (beforeRun !== undefined) await rest;
      return limit === undefined ? older : older.slice(0, limit);
    });
    await act(async () => app.stores.places.enterLibrary());
    await settle();
    expect(tiles()[0]).toBe("Play Lake 0");
    // The counts stay the last whole list's until this one is whole.
    expect($('[data-filter="Cuts"]')?.textContent).toBe("Highlights 9");
    const search = $('input[aria-label="Search the library"]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(search, "Lake 99");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect($('[data-testid="library-empty"]')).toBeNull();

    await act(async () => release());
    await settle();
    expect(tiles()).toEqual(["Play Lake 99"]);
    expect($('[data-filter="Cuts"]')?.textContent).toBe(`Highlights ${FIRST_RUNS + 40}`);
    // Each run read once, though entering the library reloads the projects too.
    expect(fake.calls.filter((c) => c.command === "cuts_made").map((c) => c.args)).toEqual([
      { limit: FIRST_RUNS },
      { limit: RUNS_PER_PAGE, beforeRun: 500 - FIRST_RUNS + 1 },
    ]);
  });


it("hands on the first answer as it came, however many pages are read after it", async () => {
  const rows = Array.from({ length: FIRST_RUNS + RUNS_PER_PAGE + 5 }, (_, i) => cutRow(5000 - i, `Run ${i}`));
  fake.answer("cuts_made", ({ limit, beforeRun }: { limit?: number; beforeRun?: number }) => rows.filter((r) => beforeRun === undefined || r.run_id < beforeRun).slice(0, limit));
  let first: unknown[] = [];
  const reading = readCuts((cuts) => (first = cuts), () => true, new Lines());
  await settle();
  const all = await reading;
  expect(all).toHaveLength(rows.length);
  expect(first).toHaveLength(FIRST_RUNS);
});
