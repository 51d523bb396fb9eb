// @vitest-environment jsdom
// Each step of the stored-record migrations alone against storage as an older version left
// it, then the list as start-up runs it.
import { beforeEach, describe, expect, it, vi } from "vitest";
import before from "./fixtures/storage-before-levels.json";
import { migrateStored, STORED_MIGRATIONS, type StoredMigration } from "./storedMigrations";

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

beforeEach(() => seed(before));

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

  it("run once each, in order, and record the level reached", () => {
    const ran: number[] = [];
    const steps: StoredMigration[] = [1, 2, 3].map((level) => ({ level, does: `step ${level}`, up: () => ran.push(level) }));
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

  it("bring an older version's storage to today's in one start", () => {
    migrateStored();
    const after = storage();
    expect(after[LEVEL]).toBe(STORED_MIGRATIONS.length);
    expect(Object.keys(after).filter((k) => k.startsWith("tovu-one-guess"))).toEqual(["tovu-one-guess-v3:h1"]);
  });
});
