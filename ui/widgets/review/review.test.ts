// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import {
  clipKey, litBars, decisionOf, droppedKey, neighboursShown, pointerTime, posterPosition, pressAdds, readDropped, scoreColour,
  scoreWord, tileSize, timelineBars, wheelStep, writeDropped,
} from "./review";

beforeEach(() => localStorage.clear());

describe("dropped set", () => {
  it("keys a trimmed clip by where it was found", () => {
    expect(clipKey({ startS: 12.5, found: { startS: 10 } })).toBe("10");
    expect(clipKey({ startS: 12.5, found: null })).toBe("12.5");
  });

  it("survives a reload and reads corrupt content as nothing dropped", () => {
    writeDropped("h", "10", true);
    writeDropped("h", "20", true);
    writeDropped("h", "10", false);
    expect(JSON.parse(localStorage.getItem(droppedKey("h"))!)).toEqual(["20"]);
    expect(decisionOf({ startS: 20 }, readDropped("h"))).toBe("dropped");
    expect(decisionOf({ startS: 20, kept: true }, readDropped("h"))).toBe("kept");
    for (const bad of ["{", '{"a":1}', "[1, null]"]) {
      localStorage.setItem(droppedKey("h"), bad);
      expect(readDropped("h")).toEqual([]);
    }
  });
});

describe("score badge", () => {
  it.each([
    [0.7, "#7ec487", "Strong"],
    [0.69, "#f2d14b", "Good"],
    [0.5, "#f2d14b", "Good"],
    [0.49, "#ff8a7a", "Weaker"],
  ])("%s reads %s %s", (score, colour, word) => {
    expect(scoreColour(score)).toBe(colour);
    expect(scoreWord(score)).toBe(word);
  });
});

describe("carousel geometry", () => {
  it("shows one neighbour each side at 700 px for a vertical shape and none for 16:9", () => {
    expect(neighboursShown(700, 9 / 16)).toBe(1);
    expect(neighboursShown(700, 16 / 9)).toBe(0);
    expect(neighboursShown(2400, 9 / 16)).toBe(4);
    expect(neighboursShown(600, 9 / 16)).toBe(0);
  });

  it("sizes tiles by their distance, never below 40 px", () => {
    const centre = tileSize(0, 1, 700, 500, 9 / 16);
    const side = tileSize(1, 1, 700, 500, 9 / 16);
    expect(centre.height).toBe(Math.round(Math.min(492, (0.88 * 700) / 2.48 / (9 / 16))));
    expect(side.height).toBeLessThan(centre.height);
    expect(tileSize(0, 0, 10, 10, 1).height).toBe(40);
  });

  it("centres a followed poster on its subject", () => {
    expect(posterPosition(0.2, 16 / 9)).toBe(50);
    expect(posterPosition(null, 9 / 16)).toBeCloseTo(50);
    expect(posterPosition(0, 9 / 16)).toBe(0);
    expect(posterPosition(1, 9 / 16)).toBe(100);
  });

  it("steps by the larger wheel movement and ignores small ones", () => {
    expect(wheelStep(3, -2)).toBe(0);
    expect(wheelStep(-10, 4)).toBe(-1);
    expect(wheelStep(2, 30)).toBe(1);
  });
});

describe("whole-video timeline", () => {
  it("takes the loudest peak under each bar, clamped", () => {
    const peaks = Array.from({ length: 440 }, (_, i) => (i === 10 ? 0.9 : 0.01));
    const bars = timelineBars(peaks, false);
    expect(bars).toHaveLength(220);
    expect(bars[5]).toBe(0.9);
    expect(bars[4]).toBe(0.9);
    expect(bars[3]).toBe(0.12);
    expect(timelineBars(null, false).every((b) => b === 0.12)).toBe(true);
    expect(timelineBars([], true).every((b) => b > 0.12 && b <= 1)).toBe(true);
  });

  it("maps pointers to time within the video", () => {
    expect(pointerTime(150, 100, 200, 60)).toBe(15);
    expect(pointerTime(0, 100, 200, 60)).toBe(0);
    expect(pointerTime(400, 100, 200, 0.5)).toBe(1);
  });

  it("adds a moment for a short drag and a range for a longer one", () => {
    expect(pressAdds(10, 10.8, true)).toEqual({ at: 10 });
    expect(pressAdds(12, 10, true)).toEqual({ from: 10, to: 12 });
    expect(pressAdds(10, 14, false)).toEqual({ at: 14 });
  });

  it.each([
    ["a block over the first bar's middle", 220, [{ start: 0, end: 1 }], [0]],
    ["a block ending just short of a middle", 220, [{ start: 0, end: 0.49 }], []],
    ["a block ending on a middle", 220, [{ start: 3.5, end: 5.5 }], [4, 5]],
    ["a moment on one spot of a three-hour video", 10800, [{ start: 5400, end: 5400 }], []],
    ["blocks overlapping and past the end", 22, [{ start: 1, end: 3 }, { start: 2, end: 4 }, { start: 21, end: 99 }], [10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219]],
  ])("colours the bars inside kept blocks: %s", (_what, lengthS, spans, lit) => {
    const bars = litBars(lengthS, spans);
    expect(bars).toHaveLength(220);
    expect(bars.flatMap((on, z) => (on ? [z] : []))).toEqual(lit);
  });
});
