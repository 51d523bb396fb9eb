import { describe, expect, it } from "vitest";
import { findNote, findOverall, findStripNote, meterBars, nextMark, percentOf, remainingFromMark, smoothStep, stripBars } from "./progress";

const run = (from: number, fraction: number | null, ceiling: number | null, steps: number) => {
  const seen = [from];
  for (let i = 0; i < steps; i++) seen.push(smoothStep(seen[seen.length - 1], fraction, ceiling));
  return seen;
};

describe("the smoothed fraction", () => {
  it("approaches a jump by 12% of the gap each step without passing the target", () => {
    const seen = run(0.2, 0.8, null, 60);
    expect(seen[1]).toBeCloseTo(0.2 + 0.6 * 0.12, 10);
    expect(seen[2]).toBeCloseTo(seen[1] + (0.8 - seen[1]) * 0.12, 10);
    expect(Math.max(...seen.slice(0, 40))).toBeLessThanOrEqual(0.8);
  });

  it("creeps under a ceiling while the target stalls, and never shows 100%", () => {
    const seen = run(0.5, 0.5, 0.9, 20000);
    const last = seen[seen.length - 1];
    expect(last).toBeGreaterThan(0.85);
    expect(last).toBeLessThanOrEqual(0.89);
    expect(percentOf(run(0.98, 1, null, 500).pop() as number)).toBe(99);
  });

  it("without a ceiling creeps at most 6 points past a stalled target", () => {
    expect(run(0.3, 0.3, null, 30000).pop()).toBeLessThanOrEqual(0.36);
  });
});

describe("the whole-video strip", () => {
  it("draws 220 bars of a fixed wave without peaks, and the loudest peak of each span with them", () => {
    const wave = stripBars(null);
    expect(wave).toHaveLength(220);
    expect(wave[0]).toBeCloseTo(0.18, 5);
    const peaks = Array.from({ length: 440 }, (_v, i) => (i === 5 ? 0.9 : 0.01));
    const bars = stripBars(peaks);
    expect(bars[2]).toBe(0.9);
    expect(bars[100]).toBe(0.12);
  });

  it("reads an unreadable step as silence, and draws a three-hour recording's 108,000 peaks as the same 220 bars", () => {
    const peaks = Array.from({ length: 108000 }, (_v, i) => (i === 54000 ? 0.8 : i < 500 ? null : 0.3));
    const bars = stripBars(peaks);
    expect(bars).toHaveLength(220);
    expect(bars[0]).toBe(0.12);
    expect(bars[110]).toBe(0.8);
    expect(bars[219]).toBe(0.3);
  });
});

describe("a clip find's progress", () => {
  const job = (stage: string | null, fraction: number | null = null, message: string | null = null) => ({ stage, fraction, message });

  it.each([
    [job(null), null],
    [job("probe"), 0],
    [job("analyse", 0.5), 0.275],
    [job("listen", 0.7, "making the previews"), 0.725],
    [job("listen", 0.7), 0.55],
    [job("pick"), 0.9],
  ])("%o is %s overall", (j, overall) => {
    const value = findOverall(j);
    if (overall === null) expect(value).toBeNull();
    else expect(value).toBeCloseTo(overall, 10);
  });

  it("names what it is doing on the strip and under the percentage", () => {
    expect(findStripNote(job("pick"), 3, 1, null)).toBe("3 clips found");
    expect(findStripNote(job("pick"), 1, 1, null)).toBe("1 clip found");
    expect(findStripNote(job("pick"), 0, 0, [{ title: null, startS: 1, endS: 2 }])).toBe("Choosing from 1 likely moments");
    expect(findStripNote(job("listen"), 0, 0, null)).toBe("Tovu is listening");
    expect(findNote(job("listen", null, "getting the speech model"))).toBe("Getting the speech model first: about 460MB, and only the first time.");
  });

  it("estimates the time left from the rate since a mark, once it has moved enough", () => {
    let mark = nextMark(null, 0.1, 0);
    expect(remainingFromMark(mark, 0.11, 5000)).toBeNull();
    expect(remainingFromMark(mark, 0.3, 1000)).toBeNull();
    expect(remainingFromMark(mark, 0.3, 10000)).toBe(35);
    mark = nextMark(mark, 0.05, 20000);
    expect(mark).toEqual({ at: 20000, fraction: 0.05 });
  });
});

describe("the bar meter", () => {
  it("puts the head at round(v × 55) and shows none without a value", () => {
    const bars = meterBars(0.5);
    expect(bars.indexOf("head")).toBe(28);
    expect(bars.slice(0, 28).every((b) => b === "on")).toBe(true);
    expect(meterBars(null).includes("head")).toBe(false);
  });
});
