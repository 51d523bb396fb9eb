import { describe, expect, it } from "vitest";
import { rowsWindowFor, UNMEASURED_ITEMS, UNMEASURED_ROWS, windowFor, type Layout } from "./windowed";

// Four columns of 300-pixel rows starting 200 pixels down the page, seen through 900 pixels.
const layout = (viewTop: number, patch: Partial<Layout> = {}): Layout => ({ columns: 4, stride: 300, top: 200, viewTop, viewHeight: 900, ...patch });

describe("the rows drawn of a long grid", () => {
  it.each([
    ["at the top", 5000, layout(0), { start: 0, end: 24, before: 0, after: 1244 * 300 }],
    ["scrolled into the middle", 5000, layout(200 + 300 * 600), { start: 597 * 4, end: 606 * 4, before: 597 * 300, after: (1250 - 606) * 300 }],
    ["at the bottom, the last row part full", 4998, layout(200 + 300 * 1247), { start: 1244 * 4, end: 4998, before: 1244 * 300, after: 0 }],
    ["scrolled past the end of a list that shrank", 3, layout(200 + 300 * 600), { start: 0, end: 3, before: 0, after: 0 }],
    ["far below the screen, one row kept to measure by", 5000, layout(0, { top: 5000 }), { start: 0, end: 4, before: 0, after: 1249 * 300 }],
  ])("%s", (_name, count, at, expected) => {
    expect(windowFor(count, at)).toEqual(expected);
  });

  it("draws the first items while nothing is laid out, and never more than there are", () => {
    expect(windowFor(5000, null)).toEqual({ start: 0, end: UNMEASURED_ITEMS, before: 0, after: 0 });
    expect(windowFor(5, layout(0, { stride: 0 }))).toEqual({ start: 0, end: 5, before: 0, after: 0 });
  });

  it("keeps the page's whole height whatever is drawn", () => {
    for (const viewTop of [0, 1000, 77777, 200 + 300 * 1249]) {
      const w = windowFor(5000, layout(viewTop));
      expect(w.before + ((w.end - w.start) / 4) * 300 + w.after).toBe(1250 * 300);
    }
  });
});

describe("the rows drawn of a list of rows of different heights", () => {
  // 1,000 rows alternating 100 and 300 pixels (200,000 in all), 500 pixels down the page.
  const heights = Array.from({ length: 1000 }, (_, i) => (i % 2 ? 300 : 100));
  const view = (viewTop: number, top = 500) => ({ top, viewTop, viewHeight: 800 });

  it.each([
    // With no overscan: the rows the viewport crosses, their space above and below.
    ["at the top, the list below the fold", view(0), 0, { start: 0, end: 2, before: 0, after: 200000 - 400 }],
    ["in the middle", view(500 + 400 * 100 + 50), 0, { start: 200, end: 205, before: 40000, after: 200000 - 40900 }],
    ["at the very end", view(500 + 200000 - 800), 0, { start: 996, end: 1000, before: 199200, after: 0 }],
    ["past the end of a list that shrank", view(999999), 0, { start: 999, end: 1000, before: 199700, after: 0 }],
    ["far below the screen, one row kept", view(0, 5000), 0, { start: 0, end: 1, before: 0, after: 199900 }],
    ["with 400 pixels around", view(500 + 400 * 100 + 50), 400, { start: 198, end: 207, before: 39600, after: 200000 - 41300 }],
  ])("%s", (_name, at, overscan, expected) => {
    expect(rowsWindowFor(heights, at, overscan)).toEqual(expected);
  });

  it("keeps the page's whole height, draws the first rows while nothing is laid out, and copes with no rows", () => {
    for (const viewTop of [0, 12345, 99999, 200500]) {
      const w = rowsWindowFor(heights, view(viewTop));
      expect(w.before + heights.slice(w.start, w.end).reduce((a, b) => a + b, 0) + w.after).toBe(200000);
    }
    expect(rowsWindowFor(heights, null)).toEqual({ start: 0, end: UNMEASURED_ROWS, before: 0, after: 0 });
    expect(rowsWindowFor([], view(100))).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});
