// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { VolumeStore } from "../../stores/volume";
import { playerKey, pressedFraction, steppedTime } from "./player";

describe("the player's keys", () => {
  it.each([
    [" ", true, "toggle"], ["K", true, "toggle"], ["m", true, "mute"], ["f", true, "fullscreen"],
    ["ArrowLeft", true, "back"], ["ArrowRight", true, "forward"], ["ArrowRight", false, null], ["x", true, null],
  ])("%j (seek keys %s) does %s", (key, seekKeys, action) => expect(playerKey(key, seekKeys)).toBe(action));

  it("steps 5 s within the video", () => {
    expect(steppedTime(56, 60, 1)).toBe(60);
    expect(steppedTime(3, 60, -1)).toBe(0);
    expect(steppedTime(20, 60, 1)).toBe(25);
  });
});

describe("the volume slider", () => {
  beforeEach(() => localStorage.clear());

  it("gives the pressed fraction, clamped, and 0 on a track without width", () => {
    expect(pressedFraction(150, 100, 200)).toBe(0.25);
    expect(pressedFraction(400, 100, 200)).toBe(1);
    expect(pressedFraction(50, 100, 200)).toBe(0);
    expect(pressedFraction(150, 100, 0)).toBe(0);
  });

  it("mutes at 0 and unmutes when moved up again, for every player", () => {
    const volume = new VolumeStore();
    volume.slide(0);
    expect(volume.get()).toEqual({ volume: 0, muted: true });
    volume.slide(0.6);
    expect(volume.get()).toEqual({ volume: 0.6, muted: false });
    expect(localStorage.getItem("tovu.muted")).toBe("0");
  });
});
