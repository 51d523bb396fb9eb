import { describe, expect, it } from "vitest";
import { preparationLabel, remainingWords, stepIndex, stepsOf } from "./progressModel";

describe("stepsOf", () => {
  it("a run that started at Choosing moments ends select at 4/7", () => {
    const view = stepsOf({ stage: "select", fraction: 1 }, 0, 1);
    expect(view.overall).toBeCloseTo(4 / 7);
    expect(view.steps.map((s) => s.state)).toEqual(["done", "live", "waiting", "waiting"]);
  });

  it("detect shows its own label and counts its step as complete", () => {
    const view = stepsOf({ stage: "detect", fraction: 0.25 }, 0);
    expect(view.steps[0]).toEqual({ name: "Looking for the people you picked", note: "25%", fraction: 0.25, state: "live" });
    expect(view.overall).toBeCloseTo(14 / 21);
  });

  it.each([
    ["probe", 0, 0, 0],
    ["analyse", 0.5, 0.75, (0.75 * 14) / 21],
    ["rank", 0, 1 / 3, (14 + 4 / 3) / 21],
    ["assemble", 0.5, 0.5, (18 + 0.5) / 21],
    ["stills", 2, 1, 1],
  ])("stage %s at %s: live fraction %s, overall %s", (stage, f, live, overall) => {
    const view = stepsOf({ stage, fraction: f }, 0);
    expect(view.steps.find((s) => s.state === "live")?.fraction).toBeCloseTo(live);
    expect(view.overall).toBeCloseTo(overall);
  });

  it("done makes every step done; an unknown stage leaves them waiting", () => {
    expect(stepsOf({ stage: "done" }, 10)).toMatchObject({ overall: 1, remainingS: null });
    expect(stepsOf({ stage: "done" }, 10).steps.every((s) => s.state === "done")).toBe(true);
    const unknown = stepsOf({ stage: "log" }, 10);
    expect(unknown.overall).toBe(0);
    expect(unknown.steps.every((s) => s.note === "waiting")).toBe(true);
    expect(stepsOf(null, 0).overall).toBe(0);
  });

  it.each([
    [{ stage: "rank", fraction: 0 }, 4, null],
    [{ stage: "probe", fraction: 0.1 }, 60, null],
    [{ stage: "candidates", fraction: 0 }, 30, 15],
  ])("remaining time of %o after %s s is %s", (progress, elapsed, expected) => {
    expect(stepsOf(progress, elapsed).remainingS).toBe(expected);
  });
});

describe("phrases", () => {
  it.each([
    [null, null],
    [5, "nearly done"],
    [74, "under a minute left"],
    [80, "about 1 minute left"],
    [150, "about 3 minutes left"],
  ])("remainingWords(%s) is %s", (s, expected) => expect(remainingWords(s)).toBe(expected));

  it("stage lookups", () => {
    expect(stepIndex("candidates")).toBe(1);
    expect(stepIndex("done")).toBeNull();
    expect(preparationLabel("strip")).toBe("Frames");
    expect(preparationLabel("analyse")).toBeNull();
  });
});
