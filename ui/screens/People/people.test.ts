// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { GalleryTile, Target, TargetMatch } from "../../commands/people";
import { castRows, classGroup, lookCount, matchLabel, matchRounds, onScreenText, pickLabel, readNames, secondsText, subtitle, type RowFacts } from "./people";

const tile = (tracklet: number, extra: Partial<GalleryTile> = {}): GalleryTile => ({
  memberHash: "m1", tracklet, class: "person", boxId: tracklet * 10, tS: tracklet * 10, seconds: tracklet, heightPx: 100, thumb: null, picked: null, ...extra,
});
const target = (id: number, extra: Partial<Target> = {}): Target => ({
  id, class: "person", tS: 0, box: [0, 0, 1, 1], thumb: null, ready: true, shown: 0, matched: 0, onScreenS: 0, spans: [], ...extra,
});
const facts = (f: Partial<RowFacts>): RowFacts => ({ gallery: [], targets: [], localPicks: {}, names: {}, checking: [], ...f });

describe("wording", () => {
  it.each([
    [0, "0s", ""], [7.4, "7s", "7s on screen"], [59.6, "1m 00s", "1m 00s on screen"], [125, "2m 05s", "2m 05s on screen"],
  ])("%s seconds read %j and %j", (s, short, onScreen) => {
    expect(secondsText(s)).toBe(short);
    expect(onScreenText(s)).toBe(onScreen);
  });

  it("names classes and groups them", () => {
    expect(subtitle({ class: "dog", tS: 75 })).toBe("Animal · 1:15");
    expect(subtitle({ class: "person", tS: 4 })).toBe("Person · 0:04");
    expect(classGroup(["person", "person", "dog"])).toBe("2 people and 1 animal");
    expect(classGroup(["dog", "dog"])).toBe("2 animals");
    expect(classGroup(["person"])).toBe("1 person");
  });
});

describe("rows of the picker", () => {
  it("puts picks first, then the longest on screen, and adds picks no tile stands for", () => {
    const rows = castRows(
      facts({
        gallery: [tile(1), tile(2, { picked: 7 }), tile(3)],
        targets: [target(7, { onScreenS: 1.5 }), target(9, { class: "dog", tS: 61, onScreenS: 4 })],
      }),
    );
    expect(rows.map((r) => [r.key, r.inCast, r.seconds])).toEqual([
      ["pick:9", true, 4], ["entry:m1:2", true, 1.5], ["entry:m1:3", false, 3], ["entry:m1:1", false, 1],
    ]);
    expect(rows[0].autoName).toBe("The animal at 1:01");
    expect(rows[1].nameKey).toBe("t7");
  });

  it("counts a local pick only while its target exists, and leaves out tiles a pick covers", () => {
    const gallery = [tile(1), tile(2, { tS: 20.4 }), tile(3, { tS: 30 })];
    const targets = [target(5, { spans: [[12, 19.9]] })];
    const rows = castRows(facts({ gallery, targets, localPicks: { "m1:1": 5, "m1:3": 99 } }));
    expect(rows.map((r) => [r.key, r.targetId])).toEqual([["entry:m1:1", 5], ["entry:m1:3", null]]);
  });

  it("reads a picked tile's name by the target's key, then by the tile's", () => {
    const names = { t5: "Ada", "entry:m1:2": "Bo" };
    const rows = castRows(facts({ gallery: [tile(1, { picked: 5 }), tile(2, { picked: 6 })], targets: [target(5), target(6)], names, checking: [6] }));
    expect(rows.map((r) => [r.name, r.checking])).toEqual([["Ada", false], ["Bo", true]]);
  });
});

describe("label of the pick", () => {
  const rows = (gallery: GalleryTile[], names: Record<string, string> = {}) =>
    castRows(facts({ gallery, targets: gallery.map((g) => target(g.picked as number, { onScreenS: g.seconds })), names })).filter((r) => r.inCast);
  it.each([
    ["nobody", [], {}, "anyone"],
    ["one named", [tile(1, { picked: 1 })], { t1: "Ada" }, "Ada"],
    ["one unnamed", [tile(1, { picked: 1, tS: 65 })], {}, "the person at 1:05"],
    ["the first named", [tile(2, { picked: 2 }), tile(1, { picked: 1, class: "dog" })], { t2: "Ada" }, "Ada +1"],
    ["the first unnamed", [tile(2, { picked: 2 }), tile(1, { picked: 1, class: "dog" })], { t1: "Rex" }, "1 person and 1 animal"],
  ])("%s", (_what, gallery, names, label) => expect(pickLabel(rows(gallery as GalleryTile[], names))).toBe(label));
});

describe("matches", () => {
  const match = (id: number, round: number, rank: number, verdict = ""): TargetMatch => ({ id, round, rank, tS: id, startS: id, endS: id + 1, box: [0, 0, 1, 1], thumb: null, verdict });
  it("groups by round and rank, and asks for more once the engine has looked", () => {
    const list = [match(1, 2, 2), match(2, 1, 2), match(3, 2, 1), match(4, 1, 1)];
    expect(matchRounds(list).map((r) => [r.round, r.matches.map((m) => m.id)])).toEqual([[1, [4, 2]], [2, [3, 1]]]);
    expect(lookCount([])).toBe(10);
    expect(lookCount(list)).toBe(30);
  });
  it("ticks only yes", () => {
    expect(matchLabel(match(65, 1, 1, "yes"))).toBe("Untick the appearance at 1:05");
    expect(matchLabel(match(5, 1, 1, "unanswered"))).toBe("Tick the appearance at 0:05");
  });
});

describe("stored names", () => {
  it.each([
    ["not JSON", "{oops"], ["a list", "[1]"], ["non-text names", '{"t1": 3, "t2": "Ada"}'],
  ])("%s reads as what it can", (_what, text) => {
    localStorage.setItem("tovu-one-names:h", text);
    expect(readNames("h")).toEqual(text.includes("Ada") ? { t2: "Ada" } : {});
  });
});
