import { describe, expect, it } from "vitest";
import { barHeight, landingLine, landingStart, skipAction, type LandingKind, type LandingState } from "./landing";

const at = (phase: LandingState["phase"], explained = false): LandingState => ({ phase, scan: 0.5, explained });

describe("the landing", () => {
  it("with reduced motion shows the first run's explanation at once and no return landing", () => {
    expect(landingStart("first", true)).toEqual({ phase: 3, scan: 1, explained: true });
    expect(landingStart("return", true).phase).toBe(5);
    expect(landingStart("return", false)).toEqual({ phase: 0, scan: 0, explained: false });
  });

  it.each([
    ["return", at(2), "land"],
    ["return", at(3), "land"],
    ["return", at(4), null],
    ["first", at(1), "jump"],
    ["first", at(3), "jump"],
    ["first", at(3, true), null],
  ] as [LandingKind, LandingState, string | null][])("a press during the %s landing at %j: %s", (kind, state, action) => {
    expect(skipAction(kind, state)).toBe(action);
  });

  it("says its lines in the scan and the moments", () => {
    expect(landingLine("first", at(1))).toBe("Long footage in.");
    expect(landingLine("return", at(2))).toBe("Welcome back.");
    expect(landingLine("first", at(3))).toBe("The moments out.");
    expect(landingLine("return", at(3))).toBe("Drop in the next one.");
    expect(landingLine("first", at(3, true))).toBeNull();
    expect(barHeight(0)).toBe(18);
  });
});
