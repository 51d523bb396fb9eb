// @vitest-environment jsdom
import { act, createElement } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it, vi } from "vitest";
import { rowsWindowFor, UNMEASURED_ITEMS, UNMEASURED_ROWS, useWholeItems, wholeNext, windowFor, type Layout } from "./windowed";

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

describe("the items of a moving window drawn whole", () => {
  const keys = "abcdefghij".split("");
  it.each([
    ["those on screen first, then the nearest, the earlier of two as near", new Set(["c", "d"]), [5, 8] as const, 4, "cdefgh"],
    ["those whole before stay whole while drawn, the others are let go", new Set(["a", "x"]), [0, 2] as const, 1, "ab"],
    ["no more than there are", new Set<string>(), [8, 10] as const, 20, "abcdefghij"],
    ["the screen past the drawn ones: the nearest to it", new Set<string>(), [12, 14] as const, 2, "ij"],
  ])("%s", (_name, whole, onScreen, perFrame, expected) => {
    expect([...wholeNext(keys, whole, onScreen, perFrame)].sort().join("")).toBe(expected);
  });
});

describe("a window's items drawn whole as it moves", () => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  const items = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `k${from + i}`);

  it("draws the moved-to items a few a frame, keeps them through other redraws, and draws a changed list whole", () => {
    vi.useFakeTimers();
    const root = createRoot(document.createElement("div"));
    let whole: ReadonlySet<string> | null = null;
    const Probe = (p: { keys: string[]; onScreen: [number, number]; at: number; other?: number }) => {
      whole = useWholeItems(p.keys, p.onScreen, p.at);
      return null;
    };
    const draw = (keys: string[], onScreen: [number, number], at: number, other = 0) => act(() => root.render(createElement(Probe, { keys, onScreen, at, other })));
    const shown = () => (whole ? [...whole].sort((a, b) => Number(a.slice(1)) - Number(b.slice(1))).join(" ") : "all");
    try {
      draw(items(0, 12), [0, 8], 0);
      expect(shown()).toBe("all");
      // Moved on by two rows of four: those still drawn, then the four on screen.
      draw(items(8, 20), [4, 8], 8);
      expect(shown()).toBe("k8 k9 k10 k11 k12 k13 k14 k15");
      // Drawn again for something else: nothing more, and nothing less.
      draw(items(8, 20), [4, 8], 8, 1);
      expect(shown()).toBe("k8 k9 k10 k11 k12 k13 k14 k15");
      act(() => vi.advanceTimersByTime(20));
      expect(shown()).toBe(items(8, 20).join(" "));
      // The list itself changed under a window that stayed: all of it whole at once.
      draw(items(8, 20), [4, 8], 12);
      draw(items(100, 112), [4, 8], 12);
      expect(shown()).toBe("all");
    } finally {
      act(() => root.unmount());
      vi.useRealTimers();
    }
  });
});
