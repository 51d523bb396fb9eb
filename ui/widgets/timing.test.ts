import { describe, expect, it } from "vitest";
import {
  captionAt, captionGroups, captionLayout, clipOrder, clipWords, foundNote, lowScoreNote, madeTime, musicLevel,
  musicParts, noNewNote, punchInTimes, skipTo, toggleCut, zoomAt, type Range, type Word,
} from "./timing";

const steady = (n: number, gap = 0.1): Word[] =>
  Array.from({ length: n }, (_v, i) => ({ startS: i * (0.3 + gap), endS: i * (0.3 + gap) + 0.3, text: `w${i}` }));

describe("caption groups", () => {
  it.each([
    ["bold", [3, 3, 3, 1]],
    ["plain", [6, 4]],
    ["one", [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]],
    ["unknown", [3, 3, 3, 1]],
  ])("ten steady words in %s make groups of %o", (style, sizes) => {
    expect(captionGroups(steady(10), style).map((g) => g.words.length)).toEqual(sizes);
  });

  it("a pause, a sentence end or a blank word shape the groups", () => {
    const words: Word[] = [
      { startS: 0, endS: 0.3, text: "Hi." },
      { startS: 0.35, endS: 0.6, text: "so" },
      { startS: 0.6, endS: 0.7, text: "  " },
      { startS: 1.1, endS: 1.3, text: "then" },
      { startS: 1.35, endS: 1.5, text: "more" },
    ];
    expect(captionGroups(words, "plain").map((g) => g.words.map((w) => w.text))).toEqual([["Hi."], ["so"], ["then", "more"]]);
  });

  it("a group stays at least half a second, but not past the next group or the clip's end", () => {
    const groups = captionGroups([{ startS: 0, endS: 0.1, text: "a." }, { startS: 0.3, endS: 0.4, text: "b" }, { startS: 2, endS: 2.1, text: "c" }], "bold");
    expect(captionAt(groups, 0.25, 10)?.group.words[0].text).toBe("a.");
    expect(captionAt(groups, 0.3, 10)?.group.words[0].text).toBe("b");
    expect(captionAt(groups, 0.75, 10)?.group.words[0].text).toBe("b");
    expect(captionAt(groups, 0.85, 10)).toBeNull();
    expect(captionAt(groups, 2.2, 2.15)).toBeNull();
  });

  it("tells the word being said", () => {
    const groups = captionGroups(steady(3), "bold");
    expect(captionAt(groups, 0.5, 10)?.word).toBe(1);
  });
});

describe("cut words", () => {
  const words: Word[] = [
    { startS: 9, endS: 10.5, text: "early" },
    { startS: 11, endS: 12, text: "cut" },
    { startS: 12, endS: 13, text: "kept" },
    { startS: 19.5, endS: 21, text: "late" },
  ];
  it("keeps the uncut words overlapping the clip, relative to its start", () => {
    expect(clipWords(words, 10, 20, [[11, 12]])).toEqual([
      { startS: 0, endS: 0.5, text: "early" },
      { startS: 2, endS: 3, text: "kept" },
      { startS: 9.5, endS: 11, text: "late" },
    ]);
  });

  it.each<[Range[], Range, Range[]]>([
    [[], [2, 3], [[2, 3]]],
    [[[5, 6]], [2, 3], [[2, 3], [5, 6]]],
    [[[1, 10]], [4, 5], [[1, 4], [5, 10]]],
    [[[1, 5]], [1, 5], []],
    [[[1, 5]], [1.005, 5], []],
  ])("toggleCut(%o, %o)", (ranges, range, expected) => expect(toggleCut(ranges, range)).toEqual(expected));

  it("made time leaves out the cut time before t; playback skips cut ranges", () => {
    expect(madeTime(15, 10, [[11, 12], [14, 20]])).toBe(3);
    expect(skipTo(11.5, [[11, 12]])).toBe(12);
    expect(skipTo(11.99, [[11, 12]])).toBeNull();
    expect(skipTo(12, [[11, 12]])).toBeNull();
  });
});

describe("music", () => {
  it("merges neighbouring parts and ramps at their edges", () => {
    expect(musicParts(9, ["opening", "middle"])).toEqual([[0, 6]]);
    expect(musicParts(9, ["opening", "ending"])).toEqual([[0, 3], [6, 9]]);
    expect(musicParts(9, [])).toEqual([[0, 9]]);
    const spans: Range[] = [[0, 9]];
    expect(musicLevel(0, spans)).toBe(0);
    expect(musicLevel(0.3, spans)).toBeCloseTo(0.5);
    expect(musicLevel(4, spans)).toBe(1);
    expect(musicLevel(12, spans)).toBe(0);
    expect(musicLevel(0.05, [[0, 0.1]])).toBe(1);
  });
});

describe("punch-ins", () => {
  const sentences = (times: number[]): Word[] => times.map((t) => ({ startS: t, endS: t + 0.2, text: "Yes." }));
  it("takes sentence starts from 2.5 s, 5 s apart, not too near the end", () => {
    expect(punchInTimes(sentences([2.4, 3, 6, 8, 13.5, 18]), 20)).toEqual([3, 8, 13.5]);
    expect(punchInTimes(sentences([3, 17.8]), 20)).toEqual([3]);
  });

  it("zooms in, holds and eases out", () => {
    expect(zoomAt([3], 2.9)).toBe(1);
    expect(zoomAt([3], 3.15)).toBeCloseTo(1.06);
    expect(zoomAt([3], 4)).toBeCloseTo(1.12);
    expect(zoomAt([3], 5.55)).toBeCloseTo(1.06);
    expect(zoomAt([3], 6)).toBe(1);
  });
});

describe("notes under a clip search", () => {
  it.each([
    [{ asked: { count: 10 }, clips: [{}, {}, { mine: true }] }, "2 of 10 found."],
    [{ asked: { count: 10, look_for: " goals " }, clips: [{}] }, "1 of 10 found for “goals”."],
    [{ asked: { count: 10, more: true }, clips: [{}] }, null],
    [{ asked: { count: 2 }, clips: [{}, {}] }, null],
    [{ asked: { count: 2 }, clips: [{ mine: true }] }, null],
    [null, null],
  ])("foundNote(%o)", (file, expected) => expect(foundNote(file)).toBe(expected));

  it("noNewNote and lowScoreNote", () => {
    expect(noNewNote({ kind: "find", ok: true, added: 0, withoutPeople: true })).toBe("No new clips without people on screen.");
    expect(noNewNote({ kind: "find", ok: true, added: 0 })).toBe("No new clips.");
    expect(noNewNote({ kind: "find", ok: true, added: 2 })).toBeNull();
    expect(lowScoreNote([{ score: 0.3 }, {}])).toMatch(/^No stand-out moments/);
    expect(lowScoreNote([{ score: 0.4 }])).toBeNull();
    expect(lowScoreNote([{}])).toBeNull();
  });

  it("orders by shot time or puts new clips first", () => {
    const clips = [{ startS: 9, id: "a" }, { startS: 1, id: "b", new: true }, { startS: 5, id: "c" }, { startS: 1, id: "d" }];
    expect(clipOrder(clips, "shot").map((c) => c.id)).toEqual(["b", "d", "c", "a"]);
    expect(clipOrder(clips, "best").map((c) => c.id)).toEqual(["b", "a", "c", "d"]);
  });
});

it("caption layout for tall and wide frames", () => {
  expect(captionLayout(true, "l", "lower")).toMatchObject({ bigText: 0.078 * 1.25, captionY: 0.68, logoWidth: 0.14 });
  expect(captionLayout(false, "s", "middle", "l")).toMatchObject({ smallText: 0.05 * 0.8, captionY: 0.5, logoWidth: 0.2 });
});
