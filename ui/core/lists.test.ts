import { describe, expect, it } from "vitest";
import { addVideos, move, offsets, removeAt, totalLength } from "./lists";
import { fitTile, frameCoverStyle, frameIndex, frameStyle, tileAspect } from "./frames";
import { isVideoPath } from "./files";

const v = (fileHash: string, durationS = 10) => ({ fileHash, durationS });

describe("video lists", () => {
  it("offsets are running sums and the total their end", () => {
    const list = [v("a", 10), v("b", 2.5), v("c", 4)];
    expect(offsets(list)).toEqual([0, 10, 12.5]);
    expect(totalLength(list)).toBe(16.5);
  });

  it.each([
    [0, 2, ["b", "c", "a"]],
    [2, 0, ["c", "a", "b"]],
    [0, 9, ["b", "c", "a"]],
    [1, -5, ["b", "a", "c"]],
    [5, 0, ["a", "b", "c"]],
    [1, 1, ["a", "b", "c"]],
  ])("move(%s, %s)", (from, to, expected) => {
    expect(move(["a", "b", "c"], from, to)).toEqual(expected);
  });

  it("removeAt ignores a bad index", () => {
    const list = ["a", "b"];
    expect(removeAt(list, 0)).toEqual(["b"]);
    expect(removeAt(list, 2)).toBe(list);
    expect(removeAt(list, -1)).toBe(list);
  });

  it("addVideos refuses hashes already there, including repeats within the added list", () => {
    const { list, refused } = addVideos([v("a")], [v("b"), v("a"), v("c"), v("b")]);
    expect(list.map((x) => x.fileHash)).toEqual(["a", "b", "c"]);
    expect(refused.map((x) => x.fileHash)).toEqual(["a", "b"]);
  });
});

describe("frame strip", () => {
  const strip = { intervalS: 2, count: 10, columns: 5, rows: 2, tileWidth: 160, tileHeight: 90 };

  it.each([
    [0, 0],
    [2.9, 1],
    [3, 2],
    [500, 9],
    [-4, 0],
  ])("frameIndex at %s is %s", (t, expected) => expect(frameIndex(strip, t)).toBe(expected));

  it("a strip without an interval shows its first frame; a flat tile reads as 16:9", () => {
    expect(frameIndex({ ...strip, intervalS: 0 }, 9)).toBe(0);
    expect(tileAspect({ ...strip, tileHeight: 0 })).toBeCloseTo(16 / 9);
  });

  it("fitTile keeps the tile's shape inside the bounds", () => {
    expect(fitTile(strip, 320, 400)).toEqual({ width: 320, height: 180 });
    expect(fitTile(strip, 320, 90)).toEqual({ width: 160, height: 90 });
  });

  it("frameStyle places the sprite on the frame's cell", () => {
    const style = frameStyle(strip, "app://x/strip.jpg", 14); // frame 7: column 2, row 1
    expect(style.backgroundImage).toBe('url("app://x/strip.jpg")');
    expect(style.backgroundSize).toBe("500% 200%");
    expect(style.backgroundPosition).toBe("50% 100%");
  });

  it("frameCoverStyle zooms a wide tile to fill a tall box", () => {
    const single = { intervalS: 1, count: 1, columns: 1, rows: 1, tileWidth: 160, tileHeight: 90 };
    const style = frameCoverStyle(single, undefined, 0, 9 / 16);
    const g = (16 / 9) / (9 / 16);
    expect(style.backgroundSize).toBe(`${g * 100}% 100%`);
    expect(parseFloat(style.backgroundPosition)).toBeCloseTo(50);
    expect(style.backgroundImage).toBeUndefined();
  });
});

describe("dropped files", () => {
  it.each([
    ["/a/CLIP.MTS", true],
    ["/a/clip.mp4", true],
    ["/a/x.m2ts", true],
    ["/a/clip.mp4.txt", false],
    ["/a/mp4", false],
  ])("%s is a video: %s", (path, expected) => expect(isVideoPath(path)).toBe(expected));
});
