import { describe, expect, it } from "vitest";
import { canAddKit, deleteQuestion, kitUseLine, logoPatch, newKitName, previewAfter, renamedTo } from "./brand";
import { hexFieldText, hexToHsv, hsvToHex, pickColour, pickerPlace, removeOwn, stepHue, stepShade, swatches } from "./colours";

describe("brand kits", () => {
  it("name new kits by count and stop adding beyond twelve", () => {
    expect(newKitName(1)).toBe("Brand 2");
    expect(canAddKit(12)).toBe(true);
    expect(canAddKit(13)).toBe(false);
  });
  it.each([
    ["Studio", "  Shop  ", "Shop"],
    ["Studio", "   ", null],
    ["Studio", "Studio ", null],
  ])("renaming %s to %j gives %j", (old, typed, name) => {
    expect(renamedTo(old, typed)).toBe(name);
  });
  it("say where each kit is used and what deleting it does", () => {
    expect(kitUseLine("", 3)).toBe("Used for every video not given another.");
    expect(kitUseLine("k1", 0)).toBe("Not on any video yet. Choose it in a video's editor, under Extras.");
    expect([1, 2].map((n) => kitUseLine("k1", n))).toEqual(["On 1 video.", "On 2 videos."]);
    expect(deleteQuestion(0, "Main")).toBe("Delete it?");
    expect(deleteQuestion(1, "Me")).toBe("Delete it? Its video goes back to Me.");
    expect(deleteQuestion(2, "Me")).toBe("Delete it? Its videos go back to Me.");
  });
  it("move a logo that was off to the bottom right", () => {
    expect(logoPatch("/l.png", "off")).toEqual({ logo: "/l.png", logoCorner: "bottom-right" });
    expect(logoPatch("/l.png", "top-left")).toEqual({ logo: "/l.png" });
  });
  it("show the end card when it changes, and the clip when there is none", () => {
    const none = { endCard: "none", endText: "" };
    const line = { endCard: "subscribe", endText: "" };
    expect(previewAfter(none, line, "clip")).toBe("card");
    expect(previewAfter(line, { ...line, endText: "Follow" }, "clip")).toBe("card");
    expect(previewAfter(line, line, "clip")).toBe("clip");
    expect(previewAfter(line, none, "card")).toBe("clip");
  });
});

describe("highlight colours", () => {
  it("a picked colour with a named colour's code sets its name and adds nothing", () => {
    expect(pickColour(["#123456"], "#7EC487")).toEqual({ own: ["#123456"], highlight: "fern" });
  });
  it("a seventh own colour pushes out the oldest; a repeated one moves to the end", () => {
    const six = ["#000001", "#000002", "#000003", "#000004", "#000005", "#000006"];
    expect(pickColour(six, "#000007").own).toEqual([...six.slice(1), "#000007"]);
    expect(pickColour(six, "#000002")).toEqual({ own: ["#000001", "#000003", "#000004", "#000005", "#000006", "#000002"], highlight: "#000002" });
  });
  it("shows the current custom colour among the swatches, and removing it sets the first named colour", () => {
    expect(swatches([], "#AbCdEf").map((s) => s.value)).toEqual(["yellow", "fern", "lilac", "coral", "white", "#abcdef"]);
    expect(swatches(["#abcdef"], "#abcdef")).toHaveLength(6);
    expect(removeOwn(["#abcdef", "#111111"], "#abcdef", "#abcdef")).toEqual({ own: ["#111111"], highlight: "yellow" });
    expect(removeOwn(["#abcdef", "#111111"], "fern", "#111111")).toEqual({ own: ["#abcdef"], highlight: null });
  });
});

describe("the colour picker", () => {
  it.each(["#f2d14b", "#7ec487", "#000000", "#ffffff", "#ff0080", "#1a2b3c"])("turns %s into hue, saturation, value and back", (hex) => {
    expect(hsvToHex(hexToHsv(hex))).toBe(hex);
  });
  it("opens at yellow from something that is not a colour code", () => {
    expect(hsvToHex(hexToHsv("fern"))).toBe("#f2d14b");
  });
  it("steps with arrow keys within bounds", () => {
    expect(stepHue(358, 1, false)).toBe(359.99);
    expect(stepHue(10, -1, true)).toBe(0);
    expect(stepShade(0.5, 1, true)).toBeCloseTo(0.6);
    expect(stepShade(0.99, 1, false)).toBe(1);
  });
  it("reads the hex field with its # and at most seven characters", () => {
    expect(hexFieldText("7ec487")).toBe("#7ec487");
    expect(hexFieldText("#7ec4879")).toBe("#7ec487");
  });
  it("sits below its button, above it when it would not fit, inside the window", () => {
    const win = { width: 800, height: 600 };
    expect(pickerPlace({ left: 100, top: 100, width: 32, height: 32 }, 300, win)).toEqual({ left: 8, top: 140 });
    expect(pickerPlace({ left: 700, top: 400, width: 32, height: 32 }, 300, win)).toEqual({ left: 556, top: 92 });
  });
});
