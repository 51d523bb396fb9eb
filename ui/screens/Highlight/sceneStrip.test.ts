import { describe, expect, it } from "vitest";
import { drawnScenes, SCENE_GAP_PX, SCENE_MIN_PX, stripLayout, UNMEASURED_SCENES } from "./sceneStrip";

describe("the highlight's row of scenes", () => {
  it("shares the row by length, holding short scenes at the least width, and fills it exactly", () => {
    const layout = stripLayout([10, 30, 0.5], 500);
    const room = 500 - 2 * SCENE_GAP_PX;
    expect(layout.widths[2]).toBe(SCENE_MIN_PX);
    expect(layout.widths[1]).toBeCloseTo(3 * layout.widths[0]);
    expect(layout.widths[0] + layout.widths[1]).toBeCloseTo(room - SCENE_MIN_PX);
    expect(layout.total).toBeCloseTo(500);
    expect(layout.xs).toEqual([0, layout.widths[0] + SCENE_GAP_PX, layout.widths[0] + layout.widths[1] + 2 * SCENE_GAP_PX]);
  });

  it("gives every scene the least width and scrolls when they do not fit", () => {
    const layout = stripLayout(new Array(270).fill(6), 900);
    expect(new Set(layout.widths)).toEqual(new Set([SCENE_MIN_PX]));
    expect(layout.total).toBe(270 * SCENE_MIN_PX + 269 * SCENE_GAP_PX);
    expect(stripLayout([], 900)).toEqual({ xs: [], widths: [], total: 0 });
  });

  it("draws only the scenes in the scrolled stretch, the chosen one always, and the first ones before it is laid out", () => {
    const layout = stripLayout(new Array(270).fill(6), 900); // a scene every 32 px
    expect(drawnScenes(layout, 320, 640, 11, true)).toEqual([10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20]);
    expect(drawnScenes(layout, 0, 64, 200, true)).toEqual([0, 1, 2, 200]);
    expect(drawnScenes(layout, 99999, 100999, 0, true)).toEqual([0]);
    expect(drawnScenes(layout, 0, 0, 100, false)).toHaveLength(UNMEASURED_SCENES + 1);
  });
});
