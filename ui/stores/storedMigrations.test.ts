// @vitest-environment jsdom
// Each step of the stored-record migrations alone against storage as an older version left
// it, then the list as start-up runs it.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { flush, installFake, type FakeBridge } from "../test/fakeBridge";
import { HighlightPlans } from "./highlightPlans";
import before from "./fixtures/storage-before-levels.json";
import { afterMigrations, migrateStored, STORED_MIGRATIONS, todaysValues, type StoredMigration } from "./storedMigrations";

const LEVEL = "tovu-storage-level";

function seed(records: Record<string, string>): void {
  localStorage.clear();
  for (const [key, value] of Object.entries(records)) localStorage.setItem(key, value);
}

function storage(): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i)!;
    const text = localStorage.getItem(key)!;
    try {
      out[key] = JSON.parse(text);
    } catch {
      out[key] = text;
    }
  }
  return out;
}

const stepAt = (level: number) => STORED_MIGRATIONS.find((s) => s.level === level)!;

let fake: FakeBridge;

beforeEach(() => {
  seed(before);
  fake = installFake();
  // The work folder already has a plan for highlight 8, noted there by a post.
  fake.answer("highlight_posts", [{ run_id: 8, post: { to: ["reels"], posted: { reels: "2026-03-01T10:00:00+00:00" } } }]);
  fake.answer("set_highlight_post", []);
});

describe("the stored-record migrations", () => {
  it("are numbered in order from 1", () => {
    expect(STORED_MIGRATIONS.map((s) => s.level)).toEqual(STORED_MIGRATIONS.map((_, i) => i + 1));
  });

  it("remove the older kind guesses and keep today's", () => {
    const was = storage();
    stepAt(1).up();
    const { ["tovu-one-guess:h1"]: _v1, ["tovu-one-guess-v2:h1"]: _v2, ...kept } = was;
    expect(storage()).toEqual(kept);
  });

  it("rewrite the defaults and every video's answers with today's values, leaving the rest", () => {
    const was = storage();
    stepAt(2).up();
    expect(storage()).toEqual({
      ...was,
      "tovu-one-defaults": {
        kind: "vlog",
        kinds: ["vlog", "holiday", "sport", "esports", "podcast", "interview"],
        focus: "",
        count: 10,
        make: "both",
      },
      "tovu-one-project:h1": { make: "both", kind: "podcast", shape: "16:9", length: "60s", captions: "plain", count: 30, name: "Day one" },
    });
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["a count of 12 as 10", { count: 12 }, { count: 10 }],
    ["a count of 20 as 30", { count: 20 }, { count: 30 }],
    ["a count of 7.5 as 10", { count: 7.5 }, { count: 10 }],
    ["a count of 3 as 5", { count: 3 }, { count: 5 }],
    ["a count of 14 as 15", { count: 14 }, { count: 15 }],
    ["a count that is no number as none", { count: "many" }, {}],
    ["old kinds, focus, shape, length and captions as today's", { kind: "stream", focus: "opinions", shape: "source", length: "short", captions: "subtitle" }, { kind: "vlog", focus: "", shape: "16:9", length: "60s", captions: "plain" }],
    ["the longer lengths as 90s", { length: "long" }, { length: "90s" }],
    ["kinds once each, known only, with auto as all six", { kinds: ["talk", "podcast", "x", "auto"] }, { kinds: ["podcast", "vlog", "holiday", "sport", "esports", "interview"] }],
  ])("rewrite %s", (_what, record, today) => {
    expect(todaysValues(record)).toEqual(today);
  });

  it("hand the highlights' posting plans to the work folder, keeping the plans it has, and retire the key", async () => {
    const was = storage();
    await stepAt(3).up();
    expect(fake.calls.filter((c) => c.command === "set_highlight_post").map((c) => c.args)).toEqual([
      { runId: 7, post: JSON.parse(before["tovu-one-cut-post:7"]) },
    ]);
    const { ["tovu-one-cut-post:7"]: _7, ["tovu-one-cut-post:8"]: _8, ["tovu-one-cut-post:x"]: _x, ...kept } = was;
    expect(storage()).toEqual(kept);
  });

  it("hand over the page's older plans before the plans store reads or changes any, so a change made meanwhile is the one kept", async () => {
    // The work folder as the native side holds it: each write replaces the run's plan.
    const folder = new Map<number, unknown>([[8, { to: ["reels"], posted: {} }]]);
    const listed = () => Array.from(folder, ([run_id, post]) => ({ run_id, post }));
    let answerFirst = () => undefined as void;
    fake.answer("highlight_posts", () => {
      const now = listed();
      // The migration's own reading is held: the user is quicker than it.
      if (fake.commands().filter((c) => c === "highlight_posts").length === 1) return new Promise((resolve) => (answerFirst = () => resolve(now)));
      return now;
    });
    fake.answer("set_highlight_post", (a: { runId: number; post: unknown }) => (folder.set(a.runId, a.post), listed()));
    localStorage.setItem(LEVEL, "2");
    const migrating = migrateStored();
    const plans = new HighlightPlans();
    const mine = { to: ["shorts"], text: { all: "Mine" }, when: null, posted: {} };
    const changing = plans.change(7, () => mine);
    for (let turn = 0; turn < 5; turn++) await flush();
    answerFirst();
    await Promise.all([migrating, changing]);
    expect(folder.get(7)).toEqual(mine);
  });

  it("leave a step the native side did not take, and those after it, to the next start", async () => {
    fake.fail("set_highlight_post", "Tovu couldn't save that change. (No space left on device)");
    localStorage.setItem(LEVEL, "2");
    const after = vi.fn();
    await expect(migrateStored([...STORED_MIGRATIONS, { level: 4, does: "", up: after }])).rejects.toThrow("No space left");
    await afterMigrations();
    expect(localStorage.getItem(LEVEL)).toBe("2");
    expect(localStorage.getItem("tovu-one-cut-post:7")).not.toBeNull();
    expect(after).not.toHaveBeenCalled();
  });

  it("run once each, in order, and record the level reached", () => {
    const ran: number[] = [];
    const steps: StoredMigration[] = [1, 2, 3].map((level) => ({ level, does: `step ${level}`, up: () => void ran.push(level) }));
    localStorage.setItem(LEVEL, "1");
    migrateStored(steps);
    expect(ran).toEqual([2, 3]);
    expect(localStorage.getItem(LEVEL)).toBe("3");
    migrateStored(steps);
    expect(ran).toEqual([2, 3]);
  });

  it("leave storage alone after a newer version ran, and start from nothing on an unreadable level", () => {
    const up = vi.fn();
    localStorage.setItem(LEVEL, "9");
    migrateStored([{ level: 1, does: "", up }]);
    expect(up).not.toHaveBeenCalled();
    expect(localStorage.getItem(LEVEL)).toBe("9");
    localStorage.setItem(LEVEL, "two");
    migrateStored([{ level: 1, does: "", up }]);
    expect(up).toHaveBeenCalledOnce();
  });

  it("bring an older version's storage to today's in one start", async () => {
    const done = migrateStored();
    expect(localStorage.getItem(LEVEL)).toBe("2");
    await done;
    const after = storage();
    expect(after[LEVEL]).toBe(STORED_MIGRATIONS.length);
    expect(Object.keys(after).filter((k) => k.startsWith("tovu-one-guess"))).toEqual(["tovu-one-guess-v3:h1"]);
    expect(Object.keys(after).filter((k) => k.startsWith("tovu-one-cut-post"))).toEqual([]);
  });
});
