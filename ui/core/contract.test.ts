import { describe, expect, it } from "vitest";
import { CAPTION_STYLE_CHOICES } from "../stores/clipStyle";
import { CAPTION_PHRASES } from "../stores/vocabulary";
import { captionStylesNamed, isAiPass } from "./contract";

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
});
