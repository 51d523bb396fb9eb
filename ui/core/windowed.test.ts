import { describe, expect, it } from "vitest";
import { UNMEASURED_ITEMS, windowFor, type Layout } from "./windowed";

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
