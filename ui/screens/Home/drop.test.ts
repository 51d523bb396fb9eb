import { describe, expect, it } from "vitest";
import { dropOutcome, LANDED_PICTURES, tilePictures } from "./drop";

describe("a drop on the window", () => {
  it.each([
    [["/v/a.mp4", "/v/notes.txt"], ["/v/a.mp4"], null],
    [["/v/notes.txt"], [], "notes.txt isn't a video Tovu can open."],
    [["/v/a.txt", "/v/b.doc"], [], "None of those are videos Tovu can open."],
    [[], [], null],
  ])("%j opens %j and says %j", (paths, videos, message) => expect(dropOutcome(paths)).toEqual({ videos, message }));
});

describe("the drop tile's pictures", () => {
  const posters = [null, "app://p/1.jpg", undefined, "app://p/2.jpg", "app://p/3.jpg"];
  it.each([
    [true, false, LANDED_PICTURES],
    [true, true, LANDED_PICTURES],
    [false, false, []],
    [false, true, ["app://p/1.jpg", "app://p/2.jpg"]],
  ])("landed %s, pointed %s: %j", (landed, pointed, expected) => expect(tilePictures(landed, pointed, posters)).toEqual(expected));

  it("shows what posters there are when fewer than two", () => expect(tilePictures(false, true, [null, "app://p/9.jpg"])).toEqual(["app://p/9.jpg"]));
});
