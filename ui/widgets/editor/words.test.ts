import { describe, expect, it } from "vitest";
import { cutAll, cutSummary, dragTo, isFiller, paragraphs, paragraphTime, pauseAfter, pressWord, trackTime, trimBars, type TimedWord } from "./words";
import { toggleCut } from "../timing";

const w = (startS: number, text: string, len = 0.3): TimedWord => ({ startS, endS: startS + len, text });

describe("cutting words and pauses", () => {
  it("splits a cut range of three words when one of them is put back", () => {
    expect(toggleCut([[1, 2.5]], [1.5, 2])).toEqual([[1, 1.5], [2, 2.5]]);
  });

  it("knows filler words whatever their case and punctuation", () => {
    expect(["Um,", "LIKE", "basically."].every(isFiller)).toBe(true);
    expect(isFiller("liked")).toBe(false);
  });

  it("offers the fillers and long pauses, then what is cut", () => {
    const words = [w(0, "um"), w(1, "so"), w(2, "uh"), w(9, "er")];
    const pauses = [{ startS: 3, endS: 5 }, { startS: 7, endS: 12 }];
    expect(cutSummary(words, pauses, 0, 8, [])).toEqual({ line: "2 filler words and 1 long pause Tovu can cut", action: "Cut them" });
    const cuts = cutAll(words, pauses, 0, 8, []);
    expect(cuts).toEqual([[0, 0.3], [2, 2.3], [3, 5]]);
    expect(cutSummary(words, pauses, 0, 8, cuts)).toEqual({ line: "2 words and 1 pause cut", action: "Put it all back" });
    expect(cutSummary([w(1, "so")], [], 0, 8, [[1, 1.3]])).toEqual({ line: "1 word cut", action: "Put every word back" });
    expect(cutSummary([w(1, "so")], [], 0, 8, [])).toBeNull();
  });
});

describe("paragraphs", () => {
  it("breaks at the clip's edges, long silences and sentence ends", () => {
    const words = [w(0, "before."), w(2, "In"), w(2.4, "here."), w(3, "Next"), w(5, "far"), w(12, "out")];
    const got = paragraphs(words, 1.5, 10);
    expect(got.map((p) => p.words.map((x) => x.text))).toEqual([["before."], ["In", "here."], ["Next"], ["far"], ["out"]]);
    expect(got.map((p) => p.inside)).toEqual([false, true, true, true, false]);
  });

  it("breaks a paragraph of 22 words after the next comma", () => {
    const words = Array.from({ length: 25 }, (_, i) => w(i * 0.3, i === 23 ? "then," : "word"));
    expect(paragraphs(words, 0, 100).map((p) => p.words.length)).toEqual([24, 1]);
  });

  it("writes times from the clip start", () => {
    expect(paragraphTime(65.2)).toBe("1:05");
    expect(paragraphTime(-0.4)).toBe("0:00");
    expect(paragraphTime(-3)).toBe("−0:03");
  });
});

describe("pressing a word", () => {
  const clip = { startS: 10, endS: 20, lo: 0, hi: 40 };
  it("cuts inside the clip and moves the nearer edge otherwise", () => {
    expect(pressWord(w(12, "a"), "cut", clip, [])).toEqual({ kind: "cut", cuts: [[12, 12.3]] });
    expect(pressWord(w(8, "a"), "cut", clip, [])).toEqual({ kind: "edge", startS: 8, show: 8 });
    expect(pressWord(w(25, "a", 1), "edge", clip, [])).toEqual({ kind: "edge", endS: 26, show: 25.5 });
    expect(pressWord(w(41, "a"), "edge", clip, [])).toEqual({ kind: "none" });
  });

  it("places a pause after the word whose middle comes before it", () => {
    expect(pauseAfter([w(0, "a"), w(3, "b"), w(4, "c")], { startS: 0.5, endS: 2.8 })).toBe(0);
    expect(pauseAfter([w(0, "a")], { startS: 0.5, endS: 2.8 })).toBeNull();
  });
});

describe("trim timeline", () => {
  it("draws 120 bars of the stretch from its peaks", () => {
    const peaks = Array.from({ length: 100 }, (_, i) => (i === 50 ? 1 : 0));
    const bars = trimBars(peaks, 10, 0, 10);
    expect(bars).toHaveLength(120);
    expect(Math.max(...bars)).toBe(84);
    expect(Math.min(...bars)).toBe(2);
    expect(trimBars(peaks, 0, 0, 10)).toEqual([]);
  });

  it("reads peaks that start later in the video where they stand", () => {
    // A stretch's own peaks from 100 s: the loud one at 105 s is the middle of 100..110.
    const peaks = Array.from({ length: 100 }, (_, i) => (i === 50 ? 1 : 0));
    const bars = trimBars(peaks, 10, 100, 110, 100);
    expect(bars.indexOf(84)).toBe(60);
    expect(trimBars(peaks, 10, 100, 110, 100)).toEqual(trimBars(peaks, 10, 0, 10));
  });

  it("drags a handle to the pointer, never closer than 3 s to the other end", () => {
    expect(trackTime(150, 100, 200, 10, 30)).toBe(15);
    expect(dragTo("start", 19, { startS: 10, endS: 20 })).toEqual({ startS: 17, endS: 20 });
    expect(dragTo("end", 5, { startS: 10, endS: 20 })).toEqual({ startS: 10, endS: 13 });
  });
});
