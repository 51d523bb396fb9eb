import { describe, expect, it } from "vitest";
import { LANDED_PICTURES, tilePictures } from "./drop";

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
