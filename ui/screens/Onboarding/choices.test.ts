// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import type { ProjectDefaults } from "../../stores/projectAnswers";
import {
  choicesOf, explanation, placeAfterMakeChange, pickKind, preferencesOf, sentence, startChoices, stepsFor, wordOf,
  type Choices,
} from "./choices";
import { settingsWith } from "../../test/views";

const base: Choices = {
  make: "both", kinds: ["vlog"], kindsGuessed: false, clipLen: "auto", caps: "bold", cutLen: "auto", stills: 12,
  watch: null, ai: false,
};
const text = (c: Choices) => sentence(c).map((p) => (typeof p === "string" ? p : p.word)).join("");

beforeEach(() => localStorage.clear());

describe("the sentence of choices", () => {
  it("reads every part whose step is asked", () => {
    expect(text(base)).toBe(
      "Make clips and a highlight from my vlogs. Clips run as long as they need with Bold captions. " +
        "The highlight runs as long as it needs with 12 stills. Moments are picked on this computer only.",
    );
    expect(text({ ...base, make: "cut", cutLen: "90s", stills: 0, ai: true })).toBe(
      "Make a highlight from my vlogs. The highlight runs 1m 30s with no stills. Moments are picked with Tovu AI.",
    );
    expect(text({ ...base, make: "clips", clipLen: "30s", caps: "none" })).toBe(
      "Make clips from my vlogs. Clips run under 30 seconds with no captions. Moments are picked on this computer only.",
    );
  });

  it.each([
    [[], "anything I film"],
    [["holiday"], "my holiday videos"],
    [["sport", "esports"], "my sports or action videos and e-sports videos"],
    [["interview", "podcast", "vlog"], "my interviews and 2 more"],
  ] as const)("names the kinds %j as %s", (kinds, word) => {
    expect(wordOf("film", { ...base, kinds: [...kinds] })).toBe(word);
  });

  it("names the watch folder by its last name", () => {
    expect(wordOf("watch", { ...base, watch: "/home/ann/Camera" })).toBe("Camera");
    expect(wordOf("watch", base)).toBe("no folder");
  });
});

describe("the steps", () => {
  it("asks clip steps only for clips and highlight steps only for a highlight", () => {
    expect(stepsFor("both")).toEqual(["make", "film", "clipLen", "caps", "cutLen", "stills", "watch", "ai"]);
    expect(stepsFor("clips")).toEqual(["make", "film", "clipLen", "caps", "watch", "ai"]);
    expect(stepsFor("cut")).toEqual(["make", "film", "cutLen", "stills", "watch", "ai"]);
  });

  it("keeps the place of the current step when make changes, else goes to the last", () => {
    expect(placeAfterMakeChange(stepsFor("cut"), "make")).toBe(0);
    expect(placeAfterMakeChange(stepsFor("cut"), "caps")).toBe(5);
  });

  it("replaces guessed kinds with the first pick, then toggles, never removing the last", () => {
    const guessed = { ...base, kinds: ["holiday" as const], kindsGuessed: true };
    const first = pickKind(guessed, "podcast");
    expect(first.kinds).toEqual(["podcast"]);
    const two = pickKind(first, "vlog");
    expect(two.kinds).toEqual(["podcast", "vlog"]);
    expect(pickKind(two, "podcast").kinds).toEqual(["vlog"]);
    const only = pickKind(pickKind(two, "podcast"), "vlog");
    expect(only.kinds).toEqual(["vlog"]);
    expect(choicesOf("film", only).find((b) => b.label === "Vlogs")?.pressed).toBe(true);
  });

  it("asks the AI user without a key or pass to add one", () => {
    const on = { ...base, ai: true };
    expect(explanation("ai", on, true)).toBe("Sends the transcript and a few stills to the AI. Never your audio or video.");
    expect(explanation("ai", on, false)).toMatch(/^Sends the transcript .* video\. Sign in to Tovu AI/);
    expect(explanation("clipLen", { ...base, clipLen: "60s" }, false)).toBeNull();
  });
});

describe("starting and finishing", () => {
  it("starts from stored defaults and valid settings, and from the main kind without them", () => {
    expect(startChoices(settingsWith({ defaultMode: "creator", defaultLength: "12m", defaultOutput: "video", clipStyle: { captions: "box" } }), {}))
      .toMatchObject({ make: "clips", kinds: ["podcast"], kindsGuessed: true, cutLen: "auto", stills: 0, caps: "bold" });
    const defaults = { kind: "sport", kinds: ["sport", "bogus", "vlog"], make: "both", madeChosen: true } as ProjectDefaults;
    expect(startChoices(settingsWith({ defaultLength: "3m", defaultStills: 24, useApi: true, aiVia: "pass", clipStyle: { length: "90s", captions: "pop" } }), defaults))
      .toEqual({ make: "both", kinds: ["sport", "vlog"], kindsGuessed: false, clipLen: "90s", caps: "pop", cutLen: "3m", stills: 24, watch: null, ai: true });
  });

  it.each([
    [12, true, { defaultLength: "auto", defaultOutput: "both", defaultStills: 12, useApi: true, onboarded: true }],
    [0, false, { defaultLength: "auto", defaultOutput: "video", useApi: false, onboarded: true }],
  ])("writes %i stills as the preferences", (stills, ai, expected) => {
    expect(preferencesOf({ ...base, stills, ai })).toEqual(expected);
  });
});
