import { describe, expect, it } from "vitest";
import { CAPTION_PLACES, CAPTION_SIZES, CAPTION_STYLE_CHOICES, shapeAspect } from "../stores/clipStyle";
import { CAPTION_PHRASES, CLIP_LENGTHS, CUT_SHAPES, focusesFor, FOCUSES, JOINS, KINDS } from "../stores/vocabulary";
import { CHOICE_ROWS } from "../screens/SettingsSheet/newProjects";
import {
  CAPTION_PLACE_WORDS,
  CAPTION_SIZE_WORDS,
  captionStylesNamed,
  CLIP_KINDS,
  CLIP_LENGTH_WORDS,
  FOCUS_WORDS,
  isAiPass,
  QUALITIES,
  SHAPE,
  shapeRatio,
  SIZES,
  SOUNDS,
} from "./contract";

/** Every source file of the interface that is not a test, by its path from ui/, with its text. */
const SOURCES: Record<string, string> = Object.fromEntries(
  Object.entries(
    import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!../{node_modules,dist,test}/**"], {
      query: "?raw",
      import: "default",
      eager: true,
    }),
  ).map(([path, text]) => [path.replace(/^\.\.\//, ""), text]),
);

describe("the contract", () => {
  it.each([
    ["tovu_ap_0123456789abcdef", true],
    ["tovu_0123", true],
    ["tovu-ap", false],
    ["sk-ant-api03-xyz", false],
  ])("a pasted %s is a pass: %s", (key, pass) => expect(isAiPass(key)).toBe(pass));

  it("names only caption styles it offers", () => {
    expect(captionStylesNamed(["none", "bold"]).map((s) => s.value)).toEqual(["bold", "none"]);
    expect(() => captionStylesNamed(["subtitle"])).toThrow();
  });

  it("the set-up sentence's captions share their values, each list with its own labels", () => {
    expect(CAPTION_STYLE_CHOICES).toEqual([
      { value: "bold", label: "Bold" },
      { value: "pop", label: "Word pop" },
      { value: "plain", label: "Plain" },
      { value: "none", label: "None" },
    ]);
    expect(CAPTION_PHRASES.map((c) => [c.value, c.label])).toEqual([
      ["bold", "bold captions"],
      ["pop", "word-pop captions"],
      ["plain", "plain captions"],
      ["none", "no captions"],
    ]);
  });

  it("no source but the contract reader spells a shape, a quality or a size", () => {
    // Quoted in any of the three ways; the words read as code would compare or send them.
    const spelled = /["'`](9:16|16:9|1:1|smaller|1080|720)["'`]/;
    expect(Object.keys(SOURCES)).toContain("stores/clipStyle.ts");
    const found = Object.entries(SOURCES)
      .filter(([path]) => path !== "core/contract.ts")
      .flatMap(([path, text]) =>
        text.split("\n").flatMap((line, i) => (spelled.test(line) ? [`${path}:${i + 1}: ${line.trim()}`] : [])),
      );
    expect(found).toEqual([]);
  });

  it("shapes carry their proportions; anything else is the source's own", () => {
    expect([SHAPE.tall, SHAPE.square, SHAPE.wide, SHAPE.source, "4:5"].map((s) => shapeRatio(s))).toEqual([
      0.5625, 1, 16 / 9, null, null,
    ]);
    expect(shapeAspect(SHAPE.source, 1.5)).toBe(1.5);
    expect(shapeAspect("4:5")).toBe(16 / 9);
  });

  it("every word the interface sends is one the native side and the engine take", () => {
    // Focus: the set-up offers the strongest moments (no word) and words both jobs take.
    for (const kind of [...KINDS.map((k) => k.value), "other"]) {
      for (const { value } of focusesFor(kind)) {
        if (value) expect([value, FOCUS_WORDS.process.includes(value), FOCUS_WORDS.clips.includes(value)]).toEqual([value, true, true]);
      }
    }
    expect(FOCUSES[0].value).toBe("");
    for (const { clipKind } of KINDS) if (clipKind !== null) expect(CLIP_KINDS).toContain(clipKind);
    for (const { value } of CLIP_LENGTHS) expect(CLIP_LENGTH_WORDS.asked).toContain(value);
    expect(CUT_SHAPES.map((s) => s.value)).toEqual([SHAPE.source, SHAPE.tall, SHAPE.square, SHAPE.wide]);
    expect(JOINS.map((j) => j.label)).toEqual(["cuts", "fades"]);
    expect(Object.keys(CAPTION_SIZES)).toEqual(CAPTION_SIZE_WORDS.values);
    for (const { value } of CAPTION_PLACES) expect(CAPTION_PLACE_WORDS.values).toContain(value);
    // The settings' choices are the contract's words, each with a label of its own.
    const rows = [CHOICE_ROWS.quality, CHOICE_ROWS.size, CHOICE_ROWS.sound];
    expect(rows.map((row) => row.choices.map((c) => c.value))).toEqual([QUALITIES.values, SIZES.values, SOUNDS.values]);
    for (const row of rows) for (const c of row.choices) expect(c.label).not.toBe(c.value);
  });
});
