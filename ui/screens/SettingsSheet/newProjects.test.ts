import { describe, expect, it } from "vitest";
import {
  ADVANCED_DEFAULTS, blockAsked, changedIn, choicesWith, clipsSummary, cutSummary, isChanged, languageNote, languagesOffered,
  looksSummary, outputSummary, readAdvanced, resetBlock, stillsOf, toggleBlock, toggleKind, typedLength, type Advanced,
} from "./newProjects";
import { settingsWith } from "../../test/views";

const adv = (patch: Partial<Advanced> = {}): Advanced => ({ ...ADVANCED_DEFAULTS, ...patch });

describe("the advanced record", () => {
  it("reads a view's record, keeping defaults for what is missing or mistyped", () => {
    expect(readAdvanced(undefined)).toEqual(ADVANCED_DEFAULTS);
    expect(readAdvanced([1])).toEqual(ADVANCED_DEFAULTS);
    const read = readAdvanced({ quality: "best", vary: "no", captions: true, leadIn: 0.7, leadOut: "1", fadeLength: Number.NaN, size: "" });
    expect(read).toEqual(adv({ quality: "best", captions: true, leadIn: 0.7 }));
  });

  it("marks a value differing from Tovu's own, and counts and resets them per block", () => {
    const a = adv({ quality: "best", leadIn: 0.5, captions: true, vary: false });
    expect((Object.keys(ADVANCED_DEFAULTS) as (keyof Advanced)[]).filter((k) => isChanged(a, k))).toEqual(["quality", "captions", "leadIn", "vary"]);
    expect([changedIn("looks", a), changedIn("clips", a), changedIn("cut", a), changedIn("output", a)]).toEqual([1, 0, 2, 1]);
    expect(resetBlock("cut", a)).toEqual(adv({ quality: "best", vary: false }));
    expect(resetBlock("output", a).quality).toBe("high");
  });
});

describe("typed lead and fade lengths", () => {
  it.each([
    ["0.7s", 0.7],
    [" 2 s ", 2],
    ["0", 0],
    ["5", 5],
    [".5", 0.5],
    ["6", null],
    ["5.01s", null],
    ["auto", null],
    ["", null],
    ["s", null],
    ["-1", null],
    ["1e0", null],
    ["0x2", null],
    ["Infinity", null],
  ])("%j gives %j", (text, taken) => {
    expect(typedLength(text)).toBe(taken);
  });

  it("a current length outside the list shows as a choice in its place by size, once", () => {
    expect(choicesWith("leadIn", 0.7).map((c) => c.label)).toEqual(["Auto", "0.25s", "0.5s", "0.7s", "1s"]);
    expect(choicesWith("leadOut", 3).map((c) => c.label)).toEqual(["Auto", "0.25s", "0.5s", "1s", "3s"]);
    expect(choicesWith("fadeLength", 0.4).map((c) => c.label)).toEqual(["Auto", "0.2s", "0.4s", "0.8s"]);
    expect(choicesWith("leadIn", null)).toHaveLength(4);
  });
});

describe("blocks", () => {
  it("opens the block of an asked section; pressing the open one closes it", () => {
    expect(["make", "length", "cut", "moments", "people", "clips", "brand", null].map(blockAsked)).toEqual([
      "cut", "cut", "cut", "looks", "looks", "clips", null, null,
    ]);
    expect(toggleBlock("cut", "cut")).toBeNull();
    expect(toggleBlock("cut", "looks")).toBe("looks");
  });

  it("summarises each block", () => {
    expect(looksSummary("", adv())).toBe("Strongest moments · balanced · new moments each time");
    expect(looksSummary("funny", adv({ picky: "relaxed", vary: false, featuring: "mostly" }))).toBe(
      "Funniest bits · relaxed · the same moments each time · mostly them",
    );
    expect(clipsSummary({ count: 30, format: "9:16", language: "", hook: true })).toBe("Tovu picks how many · 9:16 · words as spoken · line over the opening");
    expect(clipsSummary({ count: 5, format: "1:1", language: "es", hook: false })).toBe("5 clips · 1:1 · spanish");
    expect(cutSummary("auto", adv())).toBe("Auto · as filmed");
    expect(cutSummary("snappy", adv({ format: "9:16", size: "720", captions: true }))).toBe("Snappy ~1s · tall 9:16 · 720p · captions");
    expect(outputSummary(adv({ quality: "smaller", sound: "mute" }))).toBe("Smaller file quality · no sound · for clips and highlights");
  });
});

describe("set-up defaults and preferences", () => {
  it("kinds are several, never none", () => {
    expect(toggleKind(["vlog"], "podcast")).toEqual(["vlog", "podcast"]);
    expect(toggleKind(["vlog", "podcast"], "vlog")).toEqual(["podcast"]);
    expect(toggleKind(["vlog"], "vlog")).toEqual(["vlog"]);
  });

  it("stills read from the output and the number", () => {
    expect([stillsOf("video", 24), stillsOf("both", 24), stillsOf("both", 7), stillsOf(undefined, undefined)]).toEqual([0, 24, 12, 12]);
  });

  it("caption languages and their note follow AI", () => {
    const off = settingsWith({ useApi: false });
    const offWithPass = settingsWith({ useApi: false, hasKey: true, aiVia: "pass" });
    const onKey = settingsWith({ useApi: true, hasKey: true, aiVia: "key" });
    const onPass = settingsWith({ useApi: true, hasKey: true, aiVia: "pass" });
    expect(languagesOffered(off, "fr").map((l) => l.label)).toEqual(["As spoken", "French"]);
    expect(languagesOffered(off, "").map((l) => l.label)).toEqual(["As spoken"]);
    expect(languagesOffered(onPass, "")).toHaveLength(6);
    expect(languageNote(off, "fr")).toEqual({ text: "Translating needs Tovu AI.", action: "set-up" });
    expect(languageNote(offWithPass, "")).toEqual({ text: "Translating needs Tovu AI.", action: "turn-on" });
    expect(languageNote(onPass, "fr").text).toBe("Translated by Tovu AI, about 1 credit a clip.");
    expect(languageNote(onKey, "fr").text).toBe("Translated by Tovu AI, about 1¢ a clip.");
    expect(languageNote(onKey, "").text).toBeNull();
  });
});

