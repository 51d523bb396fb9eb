import { describe, expect, it } from "vitest";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { fitLength, KINDS } from "../../stores/vocabulary";
import {
  blockReason, choose, clipTileCount, creditEstimate, creditTitle, cutLengthChoices, focusWord, highlightPreviewLine, highlightWord,
  kindAndMakeFromWork, metaLine, peopleWarning, resolutionWord, sentenceItems, shapedAnswers, shorten, speaksOfPeople, startLabel, switchItem,
} from "./setUp";

const answers = (patch: Partial<ProjectAnswers> = {}): ProjectAnswers => ({
  kind: "holiday", make: "cut", madeChosen: false, focus: "", describe: "", count: 30, shape: "9:16", length: "auto",
  captions: "bold", cutLength: "auto", cutShape: "source", joins: "fade", pace: "", stills: 12, name: "", extraCuts: [], ...patch,
});

describe("the sentence's words", () => {
  it.each([
    ["short words", 28, "short words"],
    ["  the   kids\tlaughing  at the big dog by the lake ", 28, "the kids laughing at the big…"],
    ["abcdefghijklmnopqrstuvwxyz0123456789", 20, "abcdefghijklmnopqrst…"],
    ["the cheering, and then the", 14, "the cheering…"],
  ])("shortens %j to %i as %j", (text, limit, expected) => expect(shorten(text, limit)).toBe(expected));

  it("names own words only with AI on, and each item in its own way", () => {
    expect(focusWord(answers({ describe: "the kids laughing" }), true)).toEqual({ text: "“the kids laughing”", title: "the kids laughing" });
    expect(focusWord(answers({ describe: "the kids laughing", focus: "quiet" }), false).text).toBe("the quiet moments");
    expect(sentenceItems(answers({ make: "both", count: 10, length: "30s", stills: 0 }))).toEqual([
      { key: "clips", text: "10 clips under 30s", on: true },
      { key: "cut", text: "a highlight", on: true },
      { key: "stills", text: "stills", on: false },
    ]);
    expect(sentenceItems(answers({ make: "clips" }))[0].text).toBe("clips of any length");
    expect(highlightWord(answers({ cutLength: "60s" }))).toBe("a 1m highlight");
    expect(highlightWord(answers({ cutLength: "60s", name: "Lake day" }))).toBe("“Lake day”, 1m");
    expect(highlightWord(answers({ name: "A very long name for our summer trip" }))).toBe("“A very long name for…”");
  });
});

describe("choosing words", () => {
  it("a new kind brings its make unless the make was chosen, and drops a focus it doesn't offer", () => {
    const podcast = choose(answers({ focus: "quiet" }), "kind", "podcast");
    expect([podcast.make, podcast.focus]).toEqual(["clips", ""]);
    const chosen = choose(choose(answers(), "make", "both"), "kind", "podcast");
    expect([chosen.make, chosen.madeChosen]).toEqual(["both", true]);
    expect(choose(answers({ focus: "funny" }), "kind", "podcast").focus).toBe("funny");
  });

  it("refuses to switch off the last thing to make", () => {
    expect(switchItem("clips", "clips", false)).toBeNull();
    expect(switchItem("both", "clips", false)).toBe("cut");
    expect(switchItem("cut", "clips", true)).toBe("both");
  });

  it("a 45-second video can't take 1m or longer, and 30s is the fitted length of 1m", () => {
    expect(cutLengthChoices(45).filter((c) => c.disabled).map((c) => c.label)).toEqual(["1m", "1m 30s", "3m"]);
    expect(fitLength("60s", 45)).toBe("30s");
  });

  it("reads kind and make from work already done", () => {
    expect(kindAndMakeFromWork("podcast", 3, true, KINDS)).toEqual({ kind: "podcast", make: "both" });
    expect(kindAndMakeFromWork("stream", 2, false, KINDS)).toEqual({ kind: "esports", make: "clips" });
    expect(kindAndMakeFromWork(null, 0, true, KINDS)).toEqual({ kind: null, make: "cut" });
  });
});

describe("the answers being shaped", () => {
  /** The user's last word on each answer, each over the stored value given (none stored by default). */
  const picked = (set: Partial<ProjectAnswers>, over: Record<string, string | undefined> = {}) => ({ picked: set, over: Object.fromEntries(Object.keys(set).map((k) => [k, over[k]])) });
  const look = { captions: "bold", progressBar: false, logo: false, endCard: false, music: null, shape: "source", frame: "fit" };
  it.each([
    ["a kind picked before the work's make was found keeps that make", answers(), null, { found: { make: "clips" as const, madeChosen: true }, ...picked({ kind: "podcast" }) }, { kind: "podcast", make: "clips" }],
    ["a kind picked brings its make, and the focus it cleared stays cleared", answers({ focus: "quiet" }), null, { found: {}, ...picked({ kind: "podcast", focus: "" }) }, { make: "clips", focus: "" }],
    // Quiet, then a podcast (clearing it), then a holiday video again: the clearing is the user's last word.
    ["a kind picked back after another cleared the focus leaves it cleared", answers(), null, { found: {}, ...picked({ focus: "", kind: "holiday" }) }, { kind: "holiday", focus: "" }],
    ["what was not picked is read as it is now", answers({ length: "30s", extraCuts: [{ id: "x", name: "", cutLength: "auto", cutShape: "source", joins: "fade" }] }), null, { found: {}, ...picked({ shape: "1:1" }) }, { length: "30s", shape: "1:1", extraCuts: [] }],
    ["a pick stays over bookkeeping that stores the same value", answers({ shape: "9:16" }), { shape: "9:16", cutMadeAt: "8" }, { found: {}, ...picked({ shape: "1:1" }, { shape: '"9:16"' }) }, { shape: "1:1" }],
    ["a pick gives way to a newer value another screen stored", answers({ shape: "16:9" }), { shape: "16:9" }, { found: {}, ...picked({ shape: "1:1" }, { shape: '"9:16"' }) }, { shape: "16:9" }],
    // A guessed kind's make follows "Usually make" as it is read now; a make picked here still wins.
    ["a guessed kind brings its make while the make read is not chosen", answers({ make: "cut" }), null, { found: { kind: "interview" as const }, guessedMake: true, ...picked({}) }, { kind: "interview", make: "clips" }],
    ["a make chosen in the settings stays beside a guessed kind", answers({ make: "both", madeChosen: true }), null, { found: { kind: "interview" as const }, guessedMake: true, ...picked({}) }, { kind: "interview", make: "both" }],
    ["a make picked here wins over a guessed kind's", answers({ make: "both" }), null, { found: { kind: "interview" as const }, guessedMake: true, ...picked({ make: "cut", madeChosen: true }) }, { kind: "interview", make: "cut" }],
    // The look made earlier holds a shape: the highlight's shape picked here is made, in the look too.
    ["the highlight's shape picked here is its look's shape", answers({ cutLook: look }), { cutLook: look }, { found: {}, ...picked({ cutShape: "9:16" }) }, { cutShape: "9:16", cutLook: { ...look, shape: "9:16" } }],
    ["a look with no shape picked here keeps its own", answers({ cutShape: "1:1", cutLook: { ...look, shape: "1:1" } }), null, { found: {}, ...picked({ shape: "16:9" }) }, { cutShape: "1:1", cutLook: { ...look, shape: "1:1" } }],
  ])("%s", (_what, read, stored, draft, expected) => {
    expect(shapedAnswers(read, stored, draft)).toMatchObject(expected);
  });
});

describe("starting", () => {
  const facts = { paths: ["/v/a.mp4"], fileMissing: false, runFileHash: null, runRunning: false, clipJobFileHash: null, clipJobRunning: false, engineBusy: false, engineHere: false };
  it.each([
    [{ paths: [] }, "Can't find this video. Reconnect its drive."],
    [{ fileMissing: true, runRunning: true, runFileHash: "h" }, "Can't find this video. Reconnect its drive."],
    [{ runRunning: true, runFileHash: "h" }, "Already working on this video."],
    [{ clipJobRunning: true, clipJobFileHash: "h" }, "Already working on this video."],
    [{ engineBusy: true, engineHere: true }, "Already working on this video."],
    [{ runRunning: true, runFileHash: "other" }, "Busy with another video."],
    [{ engineBusy: true }, "Busy with another video."],
    [{}, null],
  ])("%o blocks with %s", (patch, reason) => expect(blockReason("h", { ...facts, ...patch })).toBe(reason));

  it("labels the button by what exists", () => {
    expect(startLabel(answers({ make: "clips" }), 4, true)).toBe("Find new clips");
    expect(startLabel(answers({ make: "cut" }), 4, true)).toBe("Find the moments again");
    expect(startLabel(answers({ make: "both" }), 0, false)).toBe("Find the moments");
  });

  it("estimates AI credits from the length", () => {
    expect(creditEstimate(3600, { make: "both" })).toBe(65);
    expect(creditEstimate(30, { make: "clips" })).toBe(1);
    expect(creditEstimate(5400, { make: "cut" })).toBe(68);
    expect(creditTitle(1, 40)).toBe("About 1 Tovu AI credit, from the video's length · 40 left this month");
  });
});

describe("own words about people", () => {
  it.each([
    ["my face when", true], ["FACES", true], ["anyone laughing", true], ["no-one around", true], ["no one", true],
    ["only the dogs", true], ["only dog’s tricks", true], ["only cats", true], ["only the dog", true], ["only my pet", false], ["Only the cat", true], ["the people’s cheer", true],
    ["interface demo", false], ["the dogs playing", false], ["personal best", false], ["peoples", false],
  ])("%j → %s", (words, expected) => expect(speaksOfPeople(words)).toBe(expected));

  it("warns only with AI on, a highlight, and people not turned off", () => {
    expect(peopleWarning(answers({ describe: "only the dogs" }), true)).toBe("Words can't pick faces. Use Featuring above.");
    expect(peopleWarning(answers({ describe: "only the dogs", noPeople: true }), true)).toBeNull();
    expect(peopleWarning(answers({ describe: "only the dogs", make: "clips" }), true)).toBeNull();
  });
});

describe("what the screen says around the sentence", () => {
  it.each([
    [3840, 2160, "4K"], [2560, 1440, "1440p"], [1920, 1080, "1080p"], [1080, 1920, "1080p"], [1280, 720, "720p"], [640, 360, "640 × 360"],
  ])("%i×%i is %s", (w, h, word) => expect(resolutionWord(w, h)).toBe(word));

  it("joins length, resolution and the number of videos", () => {
    expect(metaLine(125, 1920, 1080, 1)).toBe("2m 05s · 1080p · Stays on this computer");
    expect(metaLine(59.94, 320, 180, 3)).toBe("59.9s · 320 × 180 · 3 videos · Stays on this computer");
  });

  it("previews clips and the highlight as asked", () => {
    expect([30, 5, 10, 15, 1].map(clipTileCount)).toEqual([4, 2, 4, 6, 2]);
    expect(highlightPreviewLine("", "fade")).toBe("Tovu sets the pace, joined with fades");
    expect(highlightPreviewLine("snappy", "cut")).toBe("Snappy ~1s moments, joined with cuts");
  });
});
