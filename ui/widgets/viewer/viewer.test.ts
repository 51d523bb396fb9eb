import { describe, expect, it, vi } from "vitest";
import { cycledFocus, firstAspect, keptStills, madeLine, neighboursOf, postedLine, stepOf, viewerLabel } from "./viewer";

const NOW = new Date(2026, 11, 14, 15, 0);

describe("neighbours and steps", () => {
  const list = [{ key: "a" }, { key: "b" }, { key: "c" }];

  it("opens the items beside one; none at the ends or outside the list", () => {
    const open = vi.fn();
    const middle = neighboursOf(list, "b", open);
    middle.before!();
    middle.after!();
    expect(open.mock.calls.map((c) => c[0].key)).toEqual(["a", "c"]);
    expect(neighboursOf(list, "a", open).before).toBeNull();
    expect(neighboursOf(list, "c", open).after).toBeNull();
    expect(neighboursOf(list, "gone", open)).toEqual({ before: null, after: null });
  });

  it("moves within the stills while there is one that way, then to the neighbour", () => {
    const after = vi.fn();
    const neighbours = { before: null, after };
    expect(stepOf(1, 0, 3, neighbours)).toEqual({ still: 1 });
    expect(stepOf(-1, 1, 3, neighbours)).toEqual({ still: 0 });
    // On the last still the right arrow opens the next item.
    expect(stepOf(1, 2, 3, neighbours)).toBe(after);
    expect(stepOf(-1, 0, 3, neighbours)).toBeNull();
    // A video has no stills: the arrows go straight to the neighbours.
    expect(stepOf(1, 0, 0, neighbours)).toBe(after);
  });

  it.each([
    [0, 3, false, 1],
    [2, 3, false, 0],
    [0, 3, true, 2],
    [-1, 3, false, 0],
    [-1, 3, true, 2],
    [0, 0, false, -1],
  ])("Tab from %i of %i (backwards %s) goes to %i", (current, count, backwards, expected) =>
    expect(cycledFocus(current, count, backwards)).toBe(expected),
  );
});

describe("what the viewer shows", () => {
  it("names the overlay by its kind", () => {
    expect(viewerLabel({ kind: "Stills", name: "4 stills" })).toBe("Set of stills: 4 stills");
    expect(viewerLabel({ kind: "Cut", name: "Highlight" })).toBe("Cut: Highlight");
  });

  it("starts clips tall, highlights at their strip's shape, else wide", () => {
    const strip = { intervalS: 1, count: 1, columns: 1, rows: 1, tileWidth: 160, tileHeight: 120 };
    expect(firstAspect({ kind: "Clip", cut: null })).toBeCloseTo(9 / 16);
    expect(firstAspect({ kind: "Cut", cut: { runId: 1, strip } })).toBeCloseTo(4 / 3);
    expect(firstAspect({ kind: "Cut", cut: { runId: 1 } })).toBeCloseTo(16 / 9);
    expect(firstAspect({ kind: "Stills", cut: { runId: 1, strip } })).toBeCloseTo(16 / 9);
  });

  it("pages through the kept stills with files, in time order", () => {
    const stills = [
      { path: "/o/b.jpg", kept: null, time: 9 },
      { path: "/o/gone.jpg", kept: false, time: 1 },
      { path: null, kept: true, time: 2 },
      { path: "/o/a.jpg", kept: true, time: 3 },
    ];
    expect(keptStills(stills).map((s) => s.path)).toEqual(["/o/a.jpg", "/o/b.jpg"]);
    expect(keptStills(null)).toEqual([]);
  });

  it("says when it was made in words and time", () => {
    expect(madeLine(new Date(2026, 11, 14, 9, 5).getTime(), NOW)).toBe("Today, 9:05 am");
    expect(madeLine(null, NOW)).toBe("Undated");
  });

  it.each([
    [
      "two targets in the order posted",
      { posted: { reels: new Date(2026, 11, 14, 10).toISOString(), shorts: new Date(2026, 11, 13, 10).toISOString() } },
      "YouTube Shorts, Yesterday · Instagram Reels, Today",
    ],
    ["a planned time ahead", { when: new Date(2026, 11, 16, 18, 30).toISOString(), posted: {} }, "Scheduled Wed 16 Dec, 6:30 pm"],
    ["a planned time gone by", { when: new Date(2026, 11, 13, 18, 30).toISOString(), posted: {} }, null],
    ["posts before a plan", { when: new Date(2026, 11, 16).toISOString(), posted: { tiktok: new Date(2026, 11, 14, 8).toISOString() } }, "TikTok, Today"],
    ["no plan", null, null],
    ["an unreadable time", { posted: { tiktok: "never" } }, null],
  ])("the posted line of %s", (_, plan, expected) => expect(postedLine(plan, NOW)).toBe(expected));
});
