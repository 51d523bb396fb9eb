import { describe, expect, it } from "vitest";
import {
  autoCaption,
  headline,
  isConnected,
  newPlan,
  noticeText,
  readPlan,
  readTargets,
  rowOf,
  setSharedWords,
  setTargetWords,
  sharedLimit,
  sharedWords,
  wordsFor,
  type PostPlan,
} from "./postRules";

const plan = (patch: Partial<PostPlan>): PostPlan => ({ ...newPlan(["tiktok", "shorts", "reels"]), ...patch });

describe("default targets", () => {
  it.each([
    [undefined, ["tiktok", "shorts", "reels"]],
    ["not a list", ["tiktok", "shorts", "reels"]],
    [[], []],
    [["linkedin", "x", "myspace", "tiktok"], ["tiktok", "linkedin"]],
  ])("%j reads as %j", (stored, expected) => {
    expect(readTargets(stored)).toEqual(expected);
  });

  it("a stored empty list gives new plans with no targets", () => {
    expect(newPlan(readTargets([])).to).toEqual([]);
  });
});

describe("words of a plan", () => {
  it("takes the shared words from 'all', else the first set target in plan order, else the fallback", () => {
    expect(sharedWords(plan({ text: { all: "A", reels: "R" } }), "F")).toBe("A");
    expect(sharedWords(plan({ to: ["reels", "tiktok"], text: { tiktok: "T", reels: "R" } }), "F")).toBe("R");
    expect(sharedWords(plan({ to: [], text: { linkedin: "L" } }), "F")).toBe("L");
    expect(sharedWords(plan({}), "F")).toBe("F");
  });

  it.each([
    ["Big news #today #fyp", "Big news"],
    ["#only #tags", "#only #tags"],
    ["Keep c#sharp and #a_1 words", "Keep c#sharp and words"],
  ])("Shorts words of %j are %j", (shared, expected) => {
    expect(wordsFor(plan({ text: { all: shared } }), "shorts", "")).toBe(expected);
    expect(wordsFor(plan({ text: { all: shared } }), "tiktok", "")).toBe(shared);
  });

  it("changing the shared words moves the targets that followed them and leaves customised ones", () => {
    const before = plan({ text: { all: "old", tiktok: "old", reels: "mine" } });
    const after = setSharedWords(before, "new", "F");
    expect(after.text).toEqual({ all: "new", reels: "mine" });
    expect(wordsFor(after, "tiktok", "F")).toBe("new");
    expect(wordsFor(after, "reels", "F")).toBe("mine");
  });

  it("setting one target's words first fixes the shared words, and null removes them", () => {
    const set = setTargetWords(plan({}), "reels", "mine", "auto caption");
    expect(set.text).toEqual({ all: "auto caption", reels: "mine" });
    expect(setTargetWords(set, "reels", null, "other").text).toEqual({ all: "auto caption" });
  });

  it.each([
    [["tiktok", "shorts", "reels"], {}, { limit: 100, name: "Shorts title" }],
    [["tiktok", "reels"], {}, { limit: 2200, name: null }],
    [["linkedin"], {}, { limit: 3000, name: null }],
    [["tiktok", "shorts"], { all: "a", shorts: "b" }, { limit: 2200, name: null }],
    [[], {}, null],
  ])("the shared limit for %j with %j", (to, text, expected) => {
    expect(sharedLimit(plan({ to, text }), "")).toEqual(expected);
  });

  it("reads what it can of a stored plan", () => {
    expect(readPlan({ to: ["reels", 3], text: { all: "x", n: 1 }, posted: { reels: "t" }, coverS: 2, skip: true }, ["tiktok"])).toEqual({
      to: ["reels"], text: { all: "x" }, when: null, posted: { reels: "t" }, coverS: 2, skip: true,
    });
    expect(readPlan("junk", ["tiktok"])).toEqual(newPlan(["tiktok"]));
  });
});

describe("the automatic caption", () => {
  const long = "word ".repeat(30).trim() + ", more";
  it.each([
    [{ title: "Plain title here" }, "Plain title here"],
    [{ title: "best__take-ever" }, "Best take ever"],
    [{ said: "  Hi   there.  Second one!  Third?" }, "Hi there. Second one! Third?"],
    [{ said: `First. ${"x".repeat(96)}.` }, "First."],
    [{ said: `He said "stop." Then left.` }, `He said "stop." Then left.`],
    [{ said: long }, "word ".repeat(20).trim()],
    [{ said: "a ".repeat(48) + "bb, cc dd" }, "a ".repeat(48) + "bb"],
    [{}, "A moment at 1:05"],
  ])("%j gives %j", (source, expected) => {
    expect(headline({ startS: 65, ...source })).toBe(expected);
  });

  it("adds the trimmed tags line after an empty line", () => {
    expect(autoCaption({ title: "T", startS: 0 }, "  #a #b ")).toBe("T\n\n#a #b");
    expect(autoCaption({ title: "T", startS: 0 }, "   ")).toBe("T");
  });
});

describe("rows and connections", () => {
  it("names rows", () => {
    expect(rowOf({ kind: "clip", fileHash: "h", startS: 1.5, endS: 9 })).toBe("clip:h:1.5-9");
    expect(rowOf({ kind: "cut", fileHash: "h", runId: 4 })).toBe("cut:4");
  });

  it("counts a connection that renews or has not expired", () => {
    expect(isConnected({ platform: "p", expiresAt: 0, renews: true }, 10)).toBe(true);
    expect(isConnected({ platform: "p", expiresAt: 11, renews: false }, 10)).toBe(true);
    expect(isConnected({ platform: "p", expiresAt: 10, renews: false }, 10)).toBe(false);
  });
});

describe("the closing notice", () => {
  // Each finished task as "platform result", with "!" when TikTok was still processing.
  it.each([
    [["linkedin failed", "tiktok sent"], "Couldn't post to LinkedIn · sent to TikTok drafts"],
    [["shorts posted", "reels posted", "facebook posted", "shorts posted"], "Posted to Shorts, Reels and Facebook"],
    [["tiktok sent!", "reels failed", "shorts posted"], "Couldn't post to Reels · posted to Shorts · TikTok is still processing it"],
  ])("%j", (done, expected) => {
    const finished = done.map((d) => {
      const [platform, result] = d.replace("!", "").split(" ") as [string, "posted" | "sent" | "failed"];
      return { platform, result, stillProcessing: d.endsWith("!") };
    });
    expect(noticeText(finished)).toBe(expected);
  });
});
