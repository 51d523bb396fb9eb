import { describe, expect, it } from "vitest";
import { arrangeHeader, clampSelection, dragTo, refusedLine, ROW_PX } from "./arrange";

describe("dragging a row", () => {
  it("by 1.6 rows moves it two places, and the drag goes on from there", () => {
    const first = dragTo(["a", "b", "c", "d"], { index: 0, startY: 100 }, 100 + 1.6 * ROW_PX);
    expect(first.list).toEqual(["b", "c", "a", "d"]);
    expect(first.drag).toEqual({ index: 2, startY: 100 + 2 * ROW_PX });
    const back = dragTo(first.list, first.drag, 100 + 0.9 * ROW_PX);
    expect(back.list).toEqual(["b", "a", "c", "d"]);
  });

  it("past the end leaves it last, and a small move changes nothing", () => {
    expect(dragTo(["a", "b", "c"], { index: 1, startY: 0 }, 20 * ROW_PX).list).toEqual(["a", "c", "b"]);
    const still = ["a", "b"];
    expect(dragTo(still, { index: 0, startY: 0 }, 30).list).toBe(still);
  });
});

describe("the arrangement's texts", () => {
  it("counts the videos and their length, and names the skipped ones", () => {
    expect(arrangeHeader([{ fileHash: "a", durationS: 65 }, { fileHash: "b", durationS: 60 }])).toBe("2 videos · 2m 05s");
    expect(arrangeHeader([{ fileHash: "a", durationS: 4.25 }])).toBe("1 video · 4.3s");
    expect(arrangeHeader([])).toBe("0 videos · 0.0s");
    expect(refusedLine(["x.mp4", "y.mp4"])).toBe("Already in the reel, skipped: x.mp4, y.mp4");
    expect(refusedLine([])).toBeNull();
  });

  it("removing the selected last video selects the new last one", () => {
    expect(clampSelection(3, 3)).toBe(2);
  });
});
