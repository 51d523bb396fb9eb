import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { MOMENTS } from "../screens/Onboarding/landing";
import { LANDED_PICTURES } from "../screens/Home/drop";
import { samplePicture } from "./pictures";

const folder = new URL("../public/onboarding", import.meta.url).pathname;

// Width and height of a lossy WebP file (a VP8 frame).
function webpSize(file: string): [number, number] {
  const bytes = readFileSync(join(folder, file));
  expect(String.fromCharCode(...bytes.subarray(12, 16))).toBe("VP8 ");
  const word = (at: number) => (bytes[at] | (bytes[at + 1] << 8)) & 0x3fff;
  return [word(26), word(28)];
}

describe("sample pictures", () => {
  it.each([
    ["/onboarding/clip-1.webp", "/onboarding/clip-1.webp 1x, /onboarding/clip-1-2x.webp 2x"],
    ["/onboarding/cut.webp", "/onboarding/cut.webp 1x, /onboarding/cut-2x.webp 2x"],
    ["file:///home/a/poster.webp", undefined],
    ["/onboarding/../x.webp", undefined],
    ["/onboarding/clip-1.png", undefined],
  ])("%s", (src, set) => {
    expect(samplePicture(src)).toEqual(set ? { src, srcSet: set } : { src });
  });

  it("has both sizes of every picture the interface shows, the small one smaller", () => {
    const named = new Set([...MOMENTS.map((m) => m.picture), ...LANDED_PICTURES, "/onboarding/still.webp"]);
    const files = readdirSync(folder);
    for (const src of named) {
      const name = src.slice("/onboarding/".length);
      const large = name.replace(/\.webp$/, "-2x.webp");
      expect(files).toContain(name);
      expect(files).toContain(large);
      const [w, h] = webpSize(name);
      const [w2, h2] = webpSize(large);
      expect(w).toBeLessThan(w2);
      expect(h).toBeLessThan(h2);
    }
  });
});
