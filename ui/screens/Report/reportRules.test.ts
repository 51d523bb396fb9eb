import { describe, expect, it } from "vitest";
import { aiWording, buildReport, canSend, detailsLine, isAddress, placeName, sentNote, whatGoes } from "./reportRules";
import { settingsWith } from "../../test/views";

describe("sending", () => {
  it.each([
    ["ab", "", false],
    ["abc", "", true],
    ["  ab  ", "", false],
    ["abc", "ann@example", false],
    ["abc", "ann@example.org", true],
    ["abc", " ann@example.org ", true],
    ["abc", "ann@.", false],
    ["abc", "ann@x.y", true],
    ["abc", "ann bee@x.y", false],
    ["abc", "@x.y", false],
  ])("%j with address %j: %s", (message, email, expected) => {
    expect(canSend(message, email)).toBe(expected);
  });

  it("takes an address only when the whole text is one", () => {
    expect(isAddress("a@b.c")).toBe(true);
    expect(isAddress("a@b.c d")).toBe(false);
    expect(isAddress("a@b@c.d")).toBe(false);
  });
});

describe("the report", () => {
  const base = { message: "  it broke  ", email: " a@b.c ", place: "Made", ai: "off", include: true, errors: ["x: failed"] };

  it("trims and carries a problem's errors", () => {
    expect(buildReport({ ...base, kind: "problem" })).toEqual({
      kind: "problem",
      message: "it broke",
      email: "a@b.c",
      place: "Made",
      ai: "off",
      errors: ["x: failed"],
    });
  });

  it("sends no errors for an idea, even with the box ticked, nor when they are left out", () => {
    expect(buildReport({ ...base, kind: "idea" }).errors).toEqual([]);
    expect(buildReport({ ...base, kind: "problem", include: false }).errors).toEqual([]);
  });
});

describe("texts", () => {
  it.each([
    ["", 0, "Sends your words, your Tovu's version. Never your video."],
    ["a@b.c", 1, "Sends your words, your address, your Tovu's version and its last error. Never your video."],
    ["", 4, "Sends your words, your Tovu's version and its last 4 errors. Never your video."],
  ])("what goes with %j and %d errors", (email, count, expected) => {
    expect(whatGoes(email, count)).toBe(expected);
  });

  it("names the place, the build and the AI in the details", () => {
    expect(placeName(undefined, "project")).toBe("A project");
    expect(placeName("Made", "library")).toBe("Made");
    expect(detailsLine(null, "off", "Library")).toBe("Tovu … · … · AI off · on Library");
    expect(detailsLine({ version: "0.3.8", os: "linux", arch: "x86_64" }, "Tovu AI", "Library")).toBe(
      "Tovu 0.3.8 · linux x86_64 · AI Tovu AI · on Library",
    );
  });

  it.each([
    [{ useApi: false, aiVia: "pass" }, "off"],
    [{ useApi: true }, "off"],
    [{ useApi: true, aiVia: "pass" }, "Tovu AI"],
    [{ useApi: true, hasKey: true, aiVia: "key" }, "own key"],
  ])("AI wording of %j", (settings, expected) => {
    expect(aiWording(settingsWith(settings))).toBe(expected);
  });

  it("promises a reply only with an address", () => {
    expect(sentNote("")).toBe("A person reads every one.");
    expect(sentNote("a@b.c")).toBe("A person reads every one. If we need to ask anything, we'll write to a@b.c.");
  });
});
