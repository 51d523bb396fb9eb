import { describe, expect, it } from "vitest";
import { freshAnswers } from "../../stores/projectAnswers";
import { NO_COUNTS } from "../../stores/projectRules";
import { projectSteps, type StepFacts } from "./steps";

describe("project steps", () => {
  const facts = (patch: Partial<StepFacts>): StepFacts => ({
    answers: null, counts: NO_COUNTS, clipJobHere: false, madeWork: false, runningHere: false, hasRun: false, highlightSelected: false,
    highlightPosted: false, face: "setup", madeOpened: false, ...patch,
  });
  const view = (f: StepFacts) => projectSteps(f).map((s) => `${s.key}:${s.enabled ? "on" : "off"}${s.done ? "+" : ""}`).join(" ");

  it("a video set up for a highlight only, never run, has no Post step", () => {
    expect(view(facts({ answers: { ...freshAnswers(null), make: "cut" } }))).toBe("setup:on+ keep:on made:off");
  });

  it("clips asked for show Post from the start", () => {
    expect(view(facts({ answers: { ...freshAnswers(null), make: "clips" } }))).toBe("setup:on+ keep:on made:off post:off");
  });

  it("a made clip opens Made and Post", () => {
    expect(view(facts({ counts: { found: 3, kept: 1, made: 1, posted: 0 } }))).toBe("setup:on+ keep:on+ made:on+ post:on");
  });

  it("a highlight selected in a run makes Made due once it was opened", () => {
    expect(view(facts({ hasRun: true, highlightSelected: true, madeOpened: true }))).toBe("setup:on+ keep:on+ made:on+ post:on");
    expect(view(facts({ answers: { ...freshAnswers(null), make: "both" }, counts: { found: 2, kept: 0, made: 0, posted: 0 }, hasRun: true, highlightSelected: true }))).toBe(
      "setup:on+ keep:on+ made:off post:off",
    );
  });

  it("a run going for the video makes Keep reachable", () => {
    expect(view(facts({ madeWork: true, face: "results" }))).toBe("setup:on+ keep:on made:on");
  });

  it("a highlight being made beside found clips, none kept yet, can be followed and stopped on Made", () => {
    const both = { answers: { ...freshAnswers(null), make: "both" }, counts: { found: 4, kept: 0, made: 0, posted: 0 }, face: "clips" } as const;
    expect(view(facts({ ...both, madeWork: true, runningHere: true }))).toBe("setup:on+ keep:on made:on post:off");
    expect(view(facts({ ...both, madeWork: true, runningHere: false }))).toBe("setup:on+ keep:on made:off post:off");
  });
});
