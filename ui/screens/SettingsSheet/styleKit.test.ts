import { describe, expect, it } from "vitest";
import type { MusicTrack } from "../../commands/music";
import { hiddenCount, isFirstStyles, offeredText, stylesCountText, toggleStyle, tracksInOrder, trackSubline, KIT_STYLES } from "./styleKit";

const track = (id: string, patch: Partial<MusicTrack> = {}): MusicTrack => ({
  id, title: id.toUpperCase(), artist: null, mood: null, licence: null, path: `/music/${id}.mp3`, mine: false, ...patch,
});

describe("caption styles in the editors", () => {
  it("a press shows or hides a style; the last one cannot be removed", () => {
    expect(toggleStyle(["bold", "pop"], "karaoke")).toEqual(["bold", "pop", "karaoke"]);
    expect(toggleStyle(["bold", "pop"], "pop")).toEqual(["bold"]);
    expect(toggleStyle(["bold"], "bold")).toEqual(["bold"]);
    // A stored id that no longer names a style does not count as one left.
    expect(toggleStyle(["gone", "bold"], "bold")).toEqual(["gone", "bold"]);
  });

  it("counts the styles shown among all but none", () => {
    expect(KIT_STYLES.some((s) => s.value === "none")).toBe(false);
    expect(stylesCountText(["bold", "pop", "gone", "none"])).toBe(`2 of ${KIT_STYLES.length} in the editors. Their size, place and colour are in Brand kit.`);
    expect([isFirstStyles(["plain", "bold", "pop"]), isFirstStyles(["bold", "pop"]), isFirstStyles(["bold", "pop", "plain", "box"])]).toEqual([true, false, false]);
  });
});

describe("music list", () => {
  const tracks = [track("a"), track("b"), track("c", { mine: true }), track("d")];

  it("puts favourites first, each group in the listed order", () => {
    expect(tracksInOrder(tracks, ["d", "b"]).map((t) => t.id)).toEqual(["b", "d", "a", "c"]);
    expect(tracksInOrder(tracks, []).map((t) => t.id)).toEqual(["a", "b", "c", "d"]);
  });

  it.each([
    [track("x", { mine: true, mood: "Calm" }), false, "Your track"],
    [track("x", { mood: "Calm", artist: "Ann", licence: "CC0" }), false, "Calm · Ann · CC0"],
    [track("x", { artist: "Ann" }), true, "Ann · hidden"],
    [track("x"), false, "Tovu"],
    [track("x"), true, "Tovu · hidden"],
  ])("track line %#", (t, hidden, line) => {
    expect(trackSubline(t, hidden)).toBe(line);
  });

  it("counts the offered tracks, ignoring hidden ids that are not listed", () => {
    expect(offeredText(tracks, ["b", "gone"])).toBe("3 of 4 offered in the Sound tab.");
    expect(offeredText(tracks, ["a", "b", "c", "d"])).toBe("0 of 4 offered in the Sound tab.");
    expect(hiddenCount(tracks, ["gone"])).toBe(0);
  });
});
