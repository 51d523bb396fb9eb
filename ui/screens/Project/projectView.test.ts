import { describe, expect, it } from "vitest";
import { keepScreen, type KeepTab } from "./projectView";

describe("what Keep shows", () => {
  it.each<[KeepTab, boolean, boolean, string]>([
    // tab, clips here, highlight being made here, screen
    ["cut", false, true, "progress"],
    ["cut", true, true, "progress"],
    ["stills", true, true, "progress"],
    ["clips", true, true, "clips"],
    ["cut", true, false, "highlight"],
    ["stills", false, false, "stills"],
    ["clips", true, false, "clips"],
  ])("the %s tab, clips %s, making %s: %s", (tab, here, making, screen) => {
    expect(keepScreen(tab, here, making)).toBe(screen);
  });
});
