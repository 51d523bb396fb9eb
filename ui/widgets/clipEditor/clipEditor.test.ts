import { describe, expect, it } from "vitest";
import {
  captionsNote, captionsSummary, earlierStart, reframeSummary, endCardAfter, extrasSummary, flipShot, hookChoices, laterEnd, looksAsk, musicBar, readLook, punchMarks, showsReset, shotLine, shotName,
  soundSummary, trimBounds, typedTitle, wordsSummary, writeLinesLabel,
} from "./clipEditor";
import { clipWith, type Some } from "../../test/views";
import type { Clip } from "../../commands/clips";

const clip = (extra: Some<Clip> = {}) => clipWith({ startS: 100, endS: 130, found: { startS: 100, endS: 130, title: "Found" }, title: "Found", ...extra });

describe("trim bounds", () => {
  it("keeps a clip within 20 s of where it was found and inside its video of a reel", () => {
    expect(trimBounds(clip(), 300, [95])).toEqual({ lo: 95, hi: 150 });
    expect(trimBounds(clip(), 300, [])).toEqual({ lo: 80, hi: 150 });
    expect(trimBounds(clip(), 300, [50, 140, 200])).toEqual({ lo: 80, hi: 140 });
    expect(trimBounds(clip(), 135, [])).toEqual({ lo: 80, hi: 135 });
    // An unknown length reaches 20 s past the found end; a clip near the start stops at 0.
    expect(trimBounds(clip(), 0, [])).toEqual({ lo: 80, hi: 150 });
    expect(trimBounds(clipWith({ startS: 5, endS: 20, found: null }), 60, [])).toEqual({ lo: 0, hi: 40 });
  });

  it("bounds follow the found range, not the trimmed one", () => {
    expect(trimBounds(clip({ startS: 90, endS: 110 }), 300, [])).toEqual({ lo: 80, hi: 150 });
  });

  it("steps the ends by 5 s up to the bounds and disables them there", () => {
    expect(earlierStart(100, 95, true)).toBe(95);
    expect(earlierStart(110, 95, true)).toBe(105);
    expect(earlierStart(95.04, 95, true)).toBeNull();
    expect(earlierStart(110, 95, false)).toBeNull();
    expect(laterEnd(148, 150, true)).toBe(150);
    expect(laterEnd(149.96, 150, true)).toBeNull();
  });
});

describe("tab summaries", () => {
  it("Words counts cut ranges before a moved start", () => {
    expect(wordsSummary(clip())).toBe("As found");
    expect(wordsSummary(clip({ startS: 98 }))).toBe("Trimmed");
    expect(wordsSummary(clip({ startS: 98, cutWords: [[101, 102], [110, 111]] }))).toBe("2 cut");
  });

  it.each([
    [{ broll: false, usedShots: 0, punchIns: false, logo: false, kit: null }, "None"],
    [{ broll: true, usedShots: 0, punchIns: false, logo: false, kit: null }, "B-roll"],
    [{ broll: true, usedShots: 0, punchIns: true, logo: false, kit: null }, "B-roll · Zoom"],
    [{ broll: true, usedShots: 2, punchIns: true, logo: false, kit: null }, "2 on"],
    [{ broll: true, usedShots: 2, punchIns: true, logo: true, kit: null }, "3 on"],
    [{ broll: false, usedShots: 0, punchIns: true, logo: true, kit: null }, "Zoom · Logo"],
    [{ broll: false, usedShots: 0, punchIns: false, logo: false, kit: "Studio" }, "Studio"],
    [{ broll: false, usedShots: 0, punchIns: true, logo: false, kit: "Studio" }, "Studio · Zoom"],
    [{ broll: true, usedShots: 2, punchIns: true, logo: true, kit: "Studio" }, "Studio · 3 on"],
  ])("Extras %o reads %s", (state, text) => expect(extrasSummary(state)).toBe(text));

  it("Captions and Reframe name the style and shape", () => {
    expect([captionsSummary("none"), captionsSummary("pop"), captionsSummary("karaoke")]).toEqual(["None", "Word pop", "Karaoke"]);
    expect([reframeSummary("source"), reframeSummary("9:16")]).toEqual(["As shot", "9:16"]);
  });

  it("notes how the captions are worded", () => {
    expect(captionsNote("", true, false)).toBe("Captions are the same on every clip. As it was said.");
    expect(captionsNote("fr", true, false)).toBe("Captions are the same on every clip. Translated with Tovu AI, about 1 credit a clip.");
    expect(captionsNote("fr", true, true)).toBe("Captions are the same on every clip. Translated with Tovu AI, about 1¢ a clip.");
    expect(captionsNote("", false, false)).toBe("Captions are the same on every clip. Translating needs Tovu AI.");
  });

  it("Sound names the track, else a changed voice, else the original", () => {
    const tracks = [{ id: "t1", title: "Morning" }];
    expect(soundSummary({ track: "t1", voice: 80 }, tracks)).toBe("Morning");
    expect(soundSummary({ track: "gone", voice: 80 }, tracks)).toBe("Voice 80%");
    expect(soundSummary(null, tracks)).toBe("Original");
  });
});

describe("reset and hook", () => {
  it("offers Reset only for a found clip that moved, was renamed or has cuts", () => {
    expect(showsReset(clip())).toBe(false);
    expect(showsReset(clip({ endS: 130.005 }))).toBe(false);
    expect(showsReset(clip({ endS: 128 }))).toBe(true);
    expect(showsReset(clip({ title: "Mine" }))).toBe(true);
    expect(showsReset(clip({ cutWords: [[101, 102]] }))).toBe(true);
    expect(showsReset(clipWith({ startS: 1, endS: 9, title: "x", found: null }))).toBe(false);
  });

  it("offers the found title, the others and the current one without blanks or repeats", () => {
    expect(hookChoices(clip({ title: "Mine", otherTitles: ["Other", " ", "Found", "Mine"] }))).toEqual(["Found", "Other", "Mine"]);
    expect(hookChoices(clipWith({ startS: 0, endS: 9, title: null, found: null }))).toEqual([]);
  });

  it("offers writing lines only with AI and few choices", () => {
    expect(writeLinesLabel(clipWith({ startS: 0, endS: 9, title: null }), true)).toBe("Write lines for this clip");
    expect(writeLinesLabel(clip(), true)).toBe("Write more lines");
    expect(writeLinesLabel(clip(), false)).toBeNull();
    expect(writeLinesLabel(clip({ otherTitles: ["Other"] }), true)).toBeNull();
  });

  it("sends a typed title only when its trimmed text changed", () => {
    expect(typedTitle("  Found ", "Found")).toBeNull();
    expect(typedTitle(" New line ", "Found")).toBe("New line");
  });
});

describe("timeline marks and shots", () => {
  it("maps the music's made-time thirds back to source time around the cuts", () => {
    // 30 s clip, 6 s cut: made length 24 s, opening and middle = 0..16 s made = 0..20 s of source scale.
    expect(musicBar({ track: "t", parts: ["opening", "middle"] }, 100, 130, [[110, 116]])).toEqual([[100, 120]]);
    expect(musicBar({ track: null, parts: ["opening"] }, 100, 130, [])).toEqual([]);
  });

  it("puts punch-ins on new sentences unless the picture is fitted or they are off", () => {
    const words = [
      { startS: 100, endS: 100.5, text: "Hello." },
      { startS: 103, endS: 103.5, text: "Then" },
      { startS: 104, endS: 104.5, text: "more." },
      { startS: 110, endS: 110.5, text: "Later" },
    ];
    expect(punchMarks(words, 100, 130, [], true, false)).toEqual([103, 110]);
    expect(punchMarks(words, 100, 130, [], true, true)).toEqual([]);
    expect(punchMarks(words, 100, 130, [], false, false)).toEqual([]);
  });

  it("names shots, flips one flag and asks looks of at least a second", () => {
    // Shots of a clip that starts 30 s into the video, timed in the video.
    const shots = [
      { atS: 32, endS: 32.5, what: "city", words: "", use: true },
      { atS: 95, endS: 100, what: "sea", words: "the sea", use: false },
    ];
    expect(shotLine(shots[0], 30)).toBe("city 0:02");
    expect(shotLine(shots[1], 30)).toBe("sea 1:05 · “the sea”");
    expect(shotName(shots[0])).toBe("city: in the clip. Press to leave it out");
    expect(shotName(shots[1])).toBe("sea: left out. Press to use it");
    expect(flipShot(shots, 1)).toEqual([true, true]);
    expect(looksAsk(shots)).toEqual([
      { what: "city", seconds: 1, use: true },
      { what: "sea", seconds: 5, use: false },
    ]);
  });

  it.each([
    [{ image: "/m/h/broll/1.jpg", credit: "Stock", error: null }, { image: "/m/h/broll/1.jpg", credit: "Stock", error: null }],
    [{ image: null, error: "no key" }, { image: null, credit: null, error: "no key" }],
    [{ image: 7, credit: ["x"] }, { image: null, credit: null, error: null }],
    [null, { image: null, credit: null, error: null }],
    ["/a.jpg", { image: null, credit: null, error: null }],
  ])("reads the engine's look %o as only the texts it holds", (entry, look) => {
    expect(readLook(entry)).toEqual(look);
  });

  it("turns the end card back on as the last kind used", () => {
    expect(endCardAfter(true, null)).toBe("card");
    expect(endCardAfter(true, "subscribe")).toBe("subscribe");
    expect(endCardAfter(false, "subscribe")).toBe("none");
  });
});
