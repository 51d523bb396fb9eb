import { describe, expect, it } from "vitest";
import { NO_OUTCOME } from "../../stores/postingQueue";
import { newPlan } from "../../stores/postRules";
import {
  chipsFor,
  clampCover,
  coverWhere,
  hasNews,
  monthGrid,
  movedBy,
  onDay,
  sendable,
  shortWhen,
  tabStatus,
  targetLine,
  toggledTargets,
  toggleTag,
  type TargetFacts,
} from "./composer";

// Tuesday 15 December 2026, 10:00 local time.
const now = new Date(2026, 11, 15, 10, 0);
const at = (...parts: [number, number, number, number?, number?]) => new Date(...parts).toISOString();

describe("planned time in short words", () => {
  it.each([
    [at(2026, 11, 15, 9), "Today 9am"],
    [at(2026, 11, 15, 17, 30), "Tonight 5:30pm"],
    [at(2026, 11, 16, 12), "Tomorrow 12pm"],
    [at(2026, 11, 14, 0, 5), "Yesterday 12:05am"],
    [at(2026, 11, 17, 18, 30), "Thu 17 Dec 6:30pm"],
    [at(2027, 0, 2, 9), "Sat 2 Jan 9am"],
    [null, "Not set"],
    ["soon", "Not set"],
  ])("%s reads %s", (when, text) => expect(shortWhen(when, now)).toBe(text));

  it("gives each tab its status", () => {
    const plan = { ...newPlan(["tiktok"]), coverS: 2.25, when: at(2026, 11, 16, 9) };
    expect(TAB_LINES(plan)).toEqual(["5 characters", "1 place", "2.3s in", "Tomorrow 9am"]);
    expect(TAB_LINES(newPlan([]))).toEqual(["5 characters", "0 places", "Tovu's pick", "Now"]);
    expect(tabStatus("caption", newPlan([]), "👍🏽 ok", now)).toBe("5 characters");
  });
});

const TAB_LINES = (plan: ReturnType<typeof newPlan>) =>
  (["caption", "where", "cover", "when"] as const).map((tab) => tabStatus(tab, plan, "Hello", now));

describe("hashtag chips", () => {
  it("offers the tags line's hashtags, then the kind's, once each", () => {
    expect(chipsFor("#tips   travel #trip", "advice")).toEqual(["#tips", "#trip", "#advice"]);
  });

  it("removes every occurrence of a chip that is on, and appends one that is off", () => {
    expect(toggleTag("Go #tips now #tips", "#tips")).toBe("Go now");
    expect(toggleTag("Go #tipsy  ", "#tips")).toBe("Go #tipsy #tips");
    expect(toggleTag("", "#tips")).toBe("#tips");
  });
});

it("keeps targets in table order when one is turned on", () => {
  expect(toggledTargets(["linkedin"], "shorts")).toEqual(["shorts", "linkedin"]);
  expect(toggledTargets(["shorts", "linkedin"], "shorts")).toEqual(["linkedin"]);
});

describe("a target's line", () => {
  const facts = (over: Partial<TargetFacts> = {}, outcome: Partial<typeof NO_OUTCOME> = {}): TargetFacts => ({
    outcome: { ...NO_OUTCOME, ...outcome },
    postedAt: null,
    connected: true,
    words: "Hi",
    now,
    ...over,
  });

  it.each([
    ["shorts", facts({}, { progress: 0.42, queued: true }), "Posting… 42%", null],
    ["shorts", facts({}, { progress: 1, said: "Uploaded. Shorts is getting it ready…" }), "Uploaded. Shorts is getting it ready…", null],
    ["shorts", facts({}, { queued: true }), "Waiting…", null],
    ["shorts", facts({ words: "x".repeat(101) }, { failed: true, said: "No room." }), "No room.", "alarm"],
    ["reels", facts({ postedAt: at(2026, 11, 15, 9, 30) }, { said: "Live." }), "✓ Posted 30 min ago Live.", "success"],
    ["shorts", facts({ words: "x".repeat(101) }), "Too long: 101/100", "alarm"],
    // Characters as the platforms count them: an emoji is one, though it takes two UTF-16 units.
    ["shorts", facts({ words: "🎉".repeat(60) }), "", null],
    ["shorts", facts({ words: "🎉".repeat(101) }), "Too long: 101/100", "alarm"],
    ["tiktok", facts(), "Goes to TikTok drafts.", null],
    ["linkedin", facts(), "", null],
    ["reels", facts({ connected: false }), "Opens Instagram. Press + and choose Reel.", null],
  ])("%s %#", (key, f, text, tone) => expect(targetLine(key, f)).toEqual({ text, tone }));

  it("hides quiet connected targets behind the rest, and sends only what qualifies", () => {
    expect(hasNews("linkedin", facts())).toBe(false);
    expect(hasNews("linkedin", facts({ connected: false }))).toBe(true);
    const byKey: Record<string, TargetFacts> = {
      tiktok: facts({}, { sent: true }),
      shorts: facts({ words: "x".repeat(101) }),
      reels: facts({ postedAt: at(2026, 11, 15, 9) }),
      facebook: facts({ connected: false }),
      linkedin: facts({}, { failed: true, said: "No." }),
    };
    expect(sendable(Object.keys(byKey), (k) => byKey[k])).toEqual(["linkedin"]);
  });
});

describe("calendar", () => {
  it("lays a month out in whole weeks from Monday", () => {
    const feb = monthGrid(2027, 1); // 1 Feb 2027 is a Monday; 28 days
    expect(feb).toHaveLength(28);
    expect(feb[0].getDate()).toBe(1);
    const dec = monthGrid(2026, 11); // 1 Dec 2026 is a Tuesday
    expect(dec[0]).toEqual(new Date(2026, 10, 30));
    expect(dec).toHaveLength(35);
    expect(dec[34]).toEqual(new Date(2027, 0, 3));
  });

  it("keeps the time of day on another day, and steps past midnight into the next month", () => {
    const last = new Date(2026, 11, 31, 23, 50);
    expect(new Date(movedBy(last, 15))).toEqual(new Date(2027, 0, 1, 0, 5));
    expect(new Date(onDay(last, new Date(2027, 0, 4)))).toEqual(new Date(2027, 0, 4, 23, 50));
  });
});

describe("cover", () => {
  it.each([
    [30, 12, 11.9],
    [-2, 12, 0],
    [3.14159, 12, 3.1],
    [5, 0, 0],
  ])("%s s into a %s s clip is stored as %s", (s, length, stored) => expect(clampCover(s, length)).toBeCloseTo(stored, 5));

  it("says which targets use it", () => {
    expect(coverWhere(["tiktok", "reels"])).toEqual([
      { key: "tiktok", note: "You pick it in TikTok" },
      { key: "reels", note: "✓ Uses this cover" },
    ]);
    expect(coverWhere([]).map((w) => w.key)).toEqual(["tiktok", "shorts", "reels", "facebook", "linkedin"]);
  });
});
