import { describe, expect, it } from "vitest";
import { captionOffer, logoCornerLines, pressCorner, reframeNote, sampleLine, sampleMark, sampleWords, shapeBox } from "./style";

describe("caption styles offered in an editor", () => {
  it("offers none, the chosen styles and the current one, and counts the rest", () => {
    const offer = captionOffer(["plain"], "karaoke");
    expect(offer.styles.map((s) => s.label)).toEqual(["Plain", "Karaoke", "None"]);
    expect(offer.more).toBe(4);
    expect(captionOffer(["bold", "pop", "plain", "box", "karaoke", "one"], "bold").more).toBe(0);
  });
});

describe("caption samples", () => {
  const words = sampleWords(["so", " ", "this", "is", "the", "bit", "I", "meant"]);
  it("use the clip's words, or the stand-in ones", () => {
    expect(words).toEqual(["so", "this", "is", "the", "bit", "I", "meant"]);
    expect(sampleWords([])).toEqual(["what", "was", "said", "here"]);
  });
  it.each([
    ["plain", 5, ["bit", "I", "meant"], 1],
    ["bold", 4, ["THE", "BIT", "I"], 1],
    ["one", 2, ["IS"], 0],
    ["karaoke", 9, ["so", "this", "is", "the"], 2],
  ])("%s at tick %d shows %j", (style, tick, line, current) => {
    expect(sampleLine(words, tick, style)).toEqual({ words: line, current });
  });
  it("say nothing for none, colour the current word for pop and every word so far for karaoke", () => {
    expect(sampleLine(words, 0, "none")).toBeNull();
    expect([0, 1, 2].map((i) => sampleMark("pop", i, 1))).toEqual(["plain", "colour", "plain"]);
    expect([0, 1, 2].map((i) => sampleMark("karaoke", i, 1))).toEqual(["colour", "colour", "plain"]);
  });
});

describe("the shape cards' bright box", () => {
  it("keeps the shape's share of a wide picture, in the middle or around the speaker", () => {
    const box = shapeBox("9:16", 16 / 9, "centre");
    expect(box.width).toBeCloseTo(0.316, 3);
    expect(box.left).toBeCloseTo((1 - box.width) / 2);
    expect(shapeBox("9:16", 16 / 9, "follow", 0.7).left).toBeCloseTo(0.7 - box.width / 2);
    expect(shapeBox("9:16", 16 / 9, "follow", 0.98).left).toBeCloseTo(1 - box.width);
    expect(shapeBox("16:9", 16 / 9, "follow", 0.9)).toEqual({ left: 0, width: 1, fit: false });
    expect(shapeBox("9:16", 16 / 9, "fit")).toEqual({ left: 0, width: 1, fit: true });
  });

  it.each([
    ["16:9", "follow", "clip", false, "Nothing to reframe in this shape."],
    ["9:16", "centre", "clip", true, "The bright box is what each shape keeps of the picture. The shape is the same on every clip."],
    ["9:16", "follow", "highlight", false, "The bright box is what each shape keeps of the picture. Follow is shown in the middle here; the made highlight finds who is talking in each scene."],
  ] as const)("note for %s framed %s", (shape, frame, item, every, note) => {
    expect(reframeNote(shape, 16 / 9, frame, item, every)).toBe(note);
  });
});

describe("the logo corner picker", () => {
  it("takes the logo off at its own corner and moves it to another", () => {
    expect(pressCorner("bottom-right", "bottom-right")).toBe("off");
    expect(pressCorner("bottom-right", "top-left")).toBe("top-left");
    expect(pressCorner("off", "top-left")).toBe("top-left");
    expect(logoCornerLines(false, "off")).toEqual({ note: "No logo yet.", link: "Add one in Settings" });
    expect(logoCornerLines(true, "off").note).toBe("Press a corner to put it there.");
    expect(logoCornerLines(true, "top-left")).toEqual({ note: "Press its corner again to take it off.", link: "Brand kit in Settings" });
  });
});
