// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { installFake } from "../../test/fakeBridge";
import { captionLayout } from "../timing";
import { VolumeStore } from "../../stores/volume";
import {
  captionLook, captionPlace, coverPlacement, endCardText, isPlayable, mixAt, musicSeek, playStep, posterLine, showsEndCard, sourceUrl, withinClip,
} from "./clipPreview";

describe("source and playability", () => {
  it("addresses the proxy at the clip's start", () => {
    installFake();
    expect(sourceUrl("/m/proxy.mp4", 12.3456)).toMatch(/proxy\.mp4#t=12\.346$/);
    expect(sourceUrl(null, 3)).toBeUndefined();
  });

  it.each([
    [true, null, 30, 60, true],
    [false, null, 30, 60, false],
    [false, 29.9, 30, 60, false],
    [false, 30, 30, 60, true],
    // A clip running to the video's end needs only its last half second less.
    [false, 59.5, 60, 60, true],
  ])("proxy %s, ready %s, end %s of %s: %s", (proxy, ready, end, length, expected) => {
    expect(isPlayable(proxy, ready, end, length)).toBe(expected);
  });

  it.each([
    ["Couldn't decode.", 10, 100, "The preview could not be made. Couldn't decode.", true],
    [null, null, 100, "Still making the preview", false],
    [null, 42.9, 100, "Still making the preview · 42% ready", false],
    [null, 100, 100, "Still making the preview · 99% ready", false],
  ])("failure %s, ready %s of %s", (failure, ready, length, text, alarm) => {
    expect(posterLine(failure, ready, length)).toEqual({ text, alarm });
  });
});

describe("framing", () => {
  it("places a covering picture around the person, inside the frame", () => {
    // 360×640 tall frame over a 16:9 source: drawn 1137.8 px wide.
    const at = (cx: number, frame = "follow") => coverPlacement(360, 640, 16 / 9, frame, cx)!;
    expect(at(0.5).left).toBeCloseTo(180 - 0.5 * at(0.5).drawn);
    expect(at(0).left).toBe(0);
    expect(at(1).left).toBeCloseTo(360 - at(1).drawn);
    expect(at(0.9, "centre").left).toBeCloseTo(at(0.5).left);
    expect(coverPlacement(640, 360, 16 / 9, "follow", 0.2)).toBeNull();
  });
});

describe("the playing loop", () => {
  const cuts: [number, number][] = [[12, 14], [29, 31]];
  it.each([
    [11, { kind: "play", position: 1 }],
    [12.5, { kind: "jump", to: 14 }],
    [13.99, { kind: "play", position: 3.99 }],
    // A range that runs past the clip's end is not jumped over: the clip ends.
    [29.5, { kind: "play", position: 19.5 }],
    [30, { kind: "end" }],
  ])("at %s", (t, step) => {
    expect(playStep(t, 10, 30, cuts)).toEqual(step);
  });

  it("plays from and toggles within the clip's edges", () => {
    expect([9.95, 10, 29.95, 29.96, 9.9].map((t) => withinClip(t, 10, 30))).toEqual([true, true, true, false, false]);
  });
});

describe("the end card", () => {
  it.each([
    [{ endCard: "subscribe", endText: "  ", logo: "" }, false, "Subscribe for more"],
    [{ endCard: "subscribe", endText: "  ", logo: "/l.png" }, true, "Subscribe for more"],
    [{ endCard: "subscribe", endText: " Follow me ", logo: "" }, true, "Follow me"],
    [{ endCard: "none", endText: "Follow me", logo: "/l.png" }, false, "Follow me"],
    [{ endCard: "logo", endText: "", logo: "/l.png" }, true, ""],
  ])("%o", (style, shown, text) => {
    expect(showsEndCard(style)).toBe(shown);
    expect(endCardText(style)).toBe(text);
  });
});

describe("the music mix", () => {
  const words = [{ startS: 2, endS: 3, text: "hi" }];
  const music = { url: "m.mp3", spans: [[1, 20]] as [number, number][], level: 0.8, voice: 0.9, duck: true };

  it("skips the cut time in the music's position", () => {
    // Source 10..40 with 15..18 cut: at 20 the made clip is 7 s in.
    const mix = mixAt(20, 10, [[15, 18]], [], music, 1);
    expect(mix.musicAt).toBeCloseTo(6);
    expect(mix.music).toBeCloseTo(0.8);
    expect(mixAt(10.5, 10, [[15, 18]], [], music, 1).musicAt).toBeNull();
  });

  it("ducks under speech and ramps at the span's edges", () => {
    expect(mixAt(12.5, 10, [], words, music, 1).music).toBeCloseTo(0.4);
    expect(mixAt(12.5, 10, [], words, { ...music, duck: false }, 1).music).toBeCloseTo(0.8);
    expect(mixAt(11.3, 10, [], [], music, 1).music).toBeCloseTo(0.8 * 0.5);
  });

  it("corrects the track only when well off, within its length", () => {
    expect(musicSeek(25, 20, 5.1)).toBeNull();
    expect(musicSeek(25, 20, 6)).toBe(5);
    expect(musicSeek(3, null, 0)).toBe(3);
  });

  beforeEach(() => localStorage.clear());
  it("a stored volume above 1 reads as full, and muted silences voice and music", () => {
    localStorage.setItem("tovu.volume", "1.5");
    const volume = new VolumeStore();
    expect(volume.effective()).toBe(1);
    expect(mixAt(14, 10, [], [], music, volume.effective()).voice).toBeCloseTo(0.9);
    volume.change(0.6, true);
    expect(mixAt(14, 10, [], [], music, volume.effective())).toMatchObject({ voice: 0, music: 0 });
  });
});

describe("captions", () => {
  const tall = captionLayout(true, "m", "lower");
  it.each([
    ["bold", 640 * tall.bigText, true, Math.max(1.5, (640 * tall.bigText) / 14), null],
    ["one", 640 * tall.bigText * 1.3, true, Math.max(1.5, (640 * tall.bigText) / 14), null],
    ["pop", 640 * tall.bigText, true, Math.max(1.5, (640 * tall.bigText) / 14), "current"],
    ["box", 640 * tall.plainCaptionText * 1.1, false, 0, null],
    ["karaoke", 640 * tall.plainCaptionText * 1.2, false, Math.max(1, (640 * tall.plainCaptionText) / 14), "upTo"],
    ["plain", 640 * tall.plainCaptionText, false, Math.max(1, (640 * tall.plainCaptionText) / 14), null],
    ["subtitle", 640 * tall.smallText, false, 0, null],
  ])("%s", (style, size, display, outline, mark) => {
    const look = captionLook(style, 640, tall.bigText, tall.plainCaptionText, tall.smallText);
    expect(look.size).toBeCloseTo(size);
    expect([look.display, look.upper, look.mark]).toEqual([display, display, mark]);
    expect(look.outline).toBeCloseTo(outline);
  });

  it("move below a middle hook title that shares their place", () => {
    expect(captionPlace(640, 0.5, 30, null)).toEqual({ top: 320, raise: 0.5, maxRaisePx: null });
    // Expected hook bottom on a tall frame: 640 × (0.4 + 0.0525) = 289.6; measured 330 − 25 is larger.
    const moved = captionPlace(640, 0.5, 30, { middle: true, bottom: 330, boxHeight: 50, tall: true });
    expect(moved.top).toBeCloseTo(305 + 33);
    expect(moved.maxRaisePx).toBeCloseTo(33);
    // Already below the hook: the place stands, but the rise is still held to the gap.
    const below = captionPlace(640, 0.68, 30, { middle: true, bottom: 300, boxHeight: 40, tall: true });
    expect(below.top).toBeCloseTo(640 * 0.68);
    expect(below.maxRaisePx).toBeCloseTo(33);
  });
});
