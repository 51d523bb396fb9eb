import { describe, expect, it } from "vitest";
import { NO_OUTCOME, type Outcome } from "../../stores/postingQueue";
import { newPlan, type PostPlan } from "../../stores/postRules";
import { droppedOn, footer, itemSize, orderRows, postableTargets, rowStatus, sideRows, stripDay, summaryHeadline, type PostContext, type PostRow } from "./postScreen";

// Tuesday 3 March 2026, 10:00 local time.
const NOW = new Date(2026, 2, 3, 10, 0).getTime();
const at = (day: number, hour: number, minute = 0) => new Date(2026, 2, day, hour, minute).toISOString();

function row(rank: number, plan: Partial<PostPlan> = {}, made = true): PostRow {
  return {
    row: `clip:h:${rank}-${rank + 5}`,
    target: { kind: "clip", fileHash: "h", startS: rank, endS: rank + 5 },
    clip: { startS: rank, endS: rank + 5, title: `Clip ${rank}`, madePath: made ? `/made/${rank}.mp4` : null, kept: true },
    post: { ...newPlan(["shorts", "reels"]), ...plan },
    isCut: false,
    rank,
  };
}

function context(outcomes: Record<string, Partial<Outcome>> = {}): PostContext {
  return {
    connections: [
      { platform: "youtube", expiresAt: 0, renews: true },
      { platform: "instagram", expiresAt: NOW + 1000, renews: false },
      { platform: "linkedin", expiresAt: NOW - 1000, renews: false },
    ],
    outcomeOf: (r, key) => ({ ...NO_OUTCOME, ...(outcomes[`${r}/${key}`] ?? {}) }),
    captionOf: (r) => r.clip.title ?? "",
    nowMs: NOW,
  };
}

describe("rows", () => {
  it("puts highlights first, then planned clips by time, then the rest by rank", () => {
    const cut = { ...row(0), row: "cut:9", isCut: true };
    const ordered = orderRows([cut], [row(3), row(1), row(7, { when: at(5, 9) }), row(5, { when: at(4, 9) })]);
    expect(ordered.map((r) => r.row)).toEqual(["cut:9", "clip:h:5-10", "clip:h:7-12", "clip:h:1-6", "clip:h:3-8"]);
  });

  it("posts only made, included, due rows to connected targets not done yet whose words fit", () => {
    const ctx = context({ "clip:h:1-6/reels": { queued: true } });
    expect(postableTargets(row(1), ctx)).toEqual(["shorts"]);
    expect(postableTargets(row(2, { to: ["shorts", "reels", "linkedin", "tiktok"] }), ctx)).toEqual(["shorts", "reels"]);
    expect(postableTargets(row(2, { posted: { shorts: "t" } }), ctx)).toEqual(["reels"]);
    expect(postableTargets(row(2, { text: { all: "x".repeat(101) } }), ctx)).toEqual(["reels"]);
    expect(postableTargets(row(2, { text: { all: "😀".repeat(60) } }), ctx)).toEqual(["shorts", "reels"]);
    expect(postableTargets(row(2, { when: at(3, 9) }), ctx)).toEqual(["shorts", "reels"]);
    for (const blocked of [row(2, { when: at(4, 9) }), row(2, { skip: true }), row(2, {}, false)]) expect(postableTargets(blocked, ctx)).toEqual([]);
  });

  it.each([
    [row(1, { skip: true, posted: { shorts: "t" } }), "Left out"],
    [row(1, { posted: { shorts: "t", reels: "t" } }), "Posted"],
    [row(1, { posted: { reels: "t" } }), "Posted to 1 of 2"],
    [row(1, { when: at(4, 9) }), "planned"],
    [row(1, { when: at(4, 9) }, false), "Not made yet"],
    [row(1), "Ready"],
  ])("status %#", (r, expected) => {
    expect(rowStatus(r, () => "planned")).toBe(expected);
  });
});

describe("the footer and summary", () => {
  it.each([
    ["one ready", [row(1)], "Goes now", "Post 1 clip", true],
    ["all ready", [row(1), row(2)], "All 2 go now", "Post 2 clips", true],
    ["some planned", [row(1), row(2, { when: at(6, 18) }), row(3, {}, false)], "1 of 3 go now · 1 planned for later", "Post 1 clip", true],
    ["left out", [row(1, { skip: true })], "Everything is left out", "Post 0 clips", false],
    ["posted", [row(1, { posted: { shorts: "t", reels: "t" } })], "All posted", "Post 0 clips", false],
    ["later", [row(1, { when: at(6, 18) })], "All planned for later", "Post 0 clips", false],
    ["nowhere", [row(1, { to: ["linkedin"] })], "Nothing can post yet. Check Where, or connect a platform.", "Post 0 clips", false],
  ])("%s", (_name, rows, note, button, enabled) => {
    expect(footer(rows, context(), false)).toMatchObject({ note, button, enabled });
  });

  it("says the queue is busy while posting, and sums the rows up", () => {
    expect(footer([row(1)], context(), true)).toEqual({ note: "You can leave this screen", button: "Posting…", enabled: false, count: 0 });
    expect(summaryHeadline([row(1, { posted: { shorts: "t" } }), row(2, { skip: true })], true)).toBe("Posted");
    expect(summaryHeadline([row(1)], true)).toBe("Posting…");
    expect(summaryHeadline([row(1, { when: at(5, 9) })], false)).toBe("Planned");
    expect(summaryHeadline([row(1)], false)).toBe("Going out when you press Post");
  });
});

describe("the week strip", () => {
  it.each([
    [null, 0],
    [at(1, 9), 0],
    [at(3, 23, 30), 0],
    [at(5, 8), 2],
    [at(20, 8), 6],
  ])("a row planned for %s sits on day %i", (when, day) => {
    expect(stripDay(row(1, { when }), NOW)).toBe(day);
  });

  it("a drop keeps the planned time of day, takes 9:00 without one, and today clears it", () => {
    expect(droppedOn(2, at(10, 18, 30), NOW)).toBe(at(5, 18, 30));
    expect(droppedOn(1, null, NOW)).toBe(at(4, 9));
    expect(droppedOn(1, "not a time", NOW)).toBe(at(4, 9));
    expect(droppedOn(0, at(10, 18, 30), NOW)).toBeNull();
  });
});

describe("the carousel", () => {
  it.each([
    [16 / 9, 1000, 0],
    [16 / 9, 1200, 1],
    [0.5625, 1000, 2],
    [0.5625, 600, 1],
    [0.5625, 500, 0],
  ])("aspect %d at %i px shows %i a side", (aspect, width, expected) => {
    expect(sideRows(aspect, width)).toBe(expected);
  });

  it("sizes an item by height, else by the width it shares, never under 40 px", () => {
    expect(itemSize(1, 0.5625, 2000, 400, 2).height).toBe(392);
    const wide = itemSize(1, 16 / 9, 1000, 800, 0);
    expect(wide.height).toBeCloseTo((0.92 * 1000) / (16 / 9));
    expect(wide.width).toBeCloseTo(920);
    expect(itemSize(0.38, 1, 100, 50, 2).height).toBe(40);
  });
});
