// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineOutcome } from "../../commands/run";
import type { GalleryTile, PeopleScan, Target } from "../../commands/people";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { namesKey } from "./people";
import { PeopleCast } from "./peopleCast";

let fake: FakeBridge;
let cast: PeopleCast;
let busy: boolean;
let scan: PeopleScan;
let targets: Target[];
let gallery: GalleryTile[];

const tile = (tracklet: number, extra: Partial<GalleryTile> = {}): GalleryTile => ({
  memberHash: "m1", tracklet, class: "person", boxId: tracklet * 10, tS: tracklet * 5, seconds: tracklet, heightPx: 100, thumb: null, picked: null, ...extra,
});
const target = (id: number): Target => ({ id, class: "person", tS: 5, box: [0, 0, 1, 1], thumb: null, ready: true, shown: 0, matched: 0, onScreenS: 2, spans: [[4, 6]] });
const count = (command: string) => fake.commands().filter((c) => c === command).length;
const ok: EngineOutcome = { ok: true, code: 0, detail: null };

beforeEach(async () => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  busy = false;
  scan = { state: "none", scanned: 0 };
  targets = [];
  gallery = [];
  fake.answer("people_scan", () => scan);
  fake.answer("targets", () => targets);
  fake.answer("people_gallery", () => gallery);
  cast = new PeopleCast("h1", ["/v/a.mp4"], () => busy);
  cast.open();
  await vi.advanceTimersByTimeAsync(0);
});
afterEach(() => {
  cast.dispose();
  vi.useRealTimers();
});

describe("looking for people", () => {
  it("offers a look, starts one detection, polls every 3 s until done, then stops", async () => {
    let finish: (o: EngineOutcome) => void = () => undefined;
    fake.answer("detect_people", () => new Promise<EngineOutcome>((resolve) => (finish = resolve)));
    expect(cast.view().notLooked).toBe(true);
    cast.look();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.calls.find((c) => c.command === "detect_people")?.args).toEqual({ paths: ["/v/a.mp4"], fromS: 0 });
    scan = { state: "detecting", scanned: 0.25 };
    const before = count("people_scan");
    await vi.advanceTimersByTimeAsync(9000);
    expect(count("people_scan") - before).toBe(3);
    expect(count("detect_people")).toBe(1);
    expect(cast.view()).toMatchObject({ scanning: true, notLooked: false });
    scan = { state: "done", scanned: 1 };
    gallery = [tile(1)];
    finish(ok);
    await vi.advanceTimersByTimeAsync(0);
    expect(cast.view().rows.map((r) => r.key)).toEqual(["entry:m1:1"]);
    await vi.advanceTimersByTimeAsync(3000);
    const settled = count("people_scan");
    await vi.advanceTimersByTimeAsync(12000);
    expect(count("people_scan")).toBe(settled);
    expect(cast.view().error).toBeNull();
  });

  it("waits while the engine is busy and tries again when it gave way", async () => {
    const outcomes: (EngineOutcome | Error)[] = [{ ok: false, code: null, detail: "yielded" }, refusal("busy", "Tovu is already working on something."), { ok: false, code: 1, detail: null }];
    fake.answer("detect_people", () => {
      const next = outcomes.shift();
      if (next instanceof Error) throw next;
      return next;
    });
    busy = true;
    cast.look();
    await vi.advanceTimersByTimeAsync(6000);
    expect(count("detect_people")).toBe(0);
    busy = false;
    await vi.advanceTimersByTimeAsync(3000);
    expect(count("detect_people")).toBe(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(count("detect_people")).toBe(2);
    expect(cast.get().lookAsked).toBe(true);
    await vi.advanceTimersByTimeAsync(3000);
    expect(count("detect_people")).toBe(3);
    expect(cast.get()).toMatchObject({ lookAsked: false, error: "Tovu couldn't look for people and animals in this video." });
    await vi.advanceTimersByTimeAsync(9000);
    expect(count("detect_people")).toBe(3);
  });
});

describe("what the picker says of a look", () => {
  it("says a look asked while the engine is busy waits, whatever an earlier look left, then counts only its own progress", async () => {
    // The video's previews are being prepared: the engine refuses the look until they are done.
    let refuse = true;
    let finish: (o: EngineOutcome) => void = () => undefined;
    fake.answer("detect_people", () => {
      if (refuse) throw refusal("busy", "Tovu is already working on something.");
      return new Promise<EngineOutcome>((resolve) => (finish = resolve));
    });
    // An earlier look stopped partway left its frames counted.
    scan = { state: "embedding", scanned: 1 };
    cast.look();
    await vi.advanceTimersByTimeAsync(0);
    expect(cast.view().lookLine).toBe("Tovu looks as soon as it's free.");
    await vi.advanceTimersByTimeAsync(6000);
    expect(cast.view()).toMatchObject({ scan, lookLine: "Tovu looks as soon as it's free." });
    refuse = false;
    await vi.advanceTimersByTimeAsync(3000);
    expect(count("detect_people")).toBe(4);
    expect(cast.view().lookLine).toBe("Looking · 0%");
    fake.emit("tovu://progress", { stage: "detect", fraction: 0.3, file_hash: "h1" });
    await vi.advanceTimersByTimeAsync(3000);
    expect(cast.view().lookLine).toBe("Looking · 30%");
    scan = { state: "done", scanned: 1 };
    finish(ok);
    await vi.advanceTimersByTimeAsync(0);
    expect(cast.view().lookLine).toBeNull();
  });
});

describe("a look asked, across leaving the screen", () => {
  it("stays asked while the engine is busy, goes out on return once it is free, and is asked no more once done", async () => {
    let kept = false;
    const memory = { asked: () => kept, remember: (asked: boolean) => void (kept = asked) };
    fake.answer("detect_people", () => {
      scan = { state: "done", scanned: 1 };
      return ok;
    });
    cast.dispose();
    cast = new PeopleCast("h1", ["/v/a.mp4"], () => busy, undefined, memory);
    cast.open();
    busy = true;
    cast.look();
    await vi.advanceTimersByTimeAsync(3000);
    cast.dispose();
    busy = false;
    cast = new PeopleCast("h1", ["/v/a.mp4"], () => busy, undefined, memory);
    expect(cast.view().notLooked).toBe(false);
    cast.open();
    await vi.advanceTimersByTimeAsync(3000);
    expect(count("detect_people")).toBe(1);
    expect(kept).toBe(false);
    // Polling stops once the look is done.
    const settled = count("people_scan");
    await vi.advanceTimersByTimeAsync(12000);
    expect(count("people_scan") - settled).toBeLessThanOrEqual(1);
  });
});

describe("picking", () => {
  beforeEach(async () => {
    gallery = [tile(1), tile(2)];
    fake.answer("add_target", () => 7);
    fake.answer("find_matches", () => ok);
    scan = { state: "done", scanned: 1 };
    cast.dispose();
    cast = new PeopleCast("h1", ["/v/a.mp4"], () => busy);
    cast.open();
    await vi.advanceTimersByTimeAsync(0);
  });

  it("adds the tile, keeps its name under the target, and checks it for matches", async () => {
    cast.rename(cast.view().rows.find((r) => r.key === "entry:m1:1")!, "  Ada ");
    fake.answer("add_target", () => {
      targets = [target(7)];
      return 7;
    });
    await cast.toggle(cast.view().rows.find((r) => r.key === "entry:m1:1")!);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.calls.find((c) => c.command === "add_target")?.args).toEqual({ fileHash: "h1", tS: 5, boxId: 10 });
    expect(fake.calls.find((c) => c.command === "find_matches")?.args).toEqual({ targetId: 7, count: 10 });
    expect(JSON.parse(localStorage.getItem(namesKey("h1"))!)).toEqual({ "entry:m1:1": "Ada", t7: "Ada" });
    expect(cast.view()).toMatchObject({ label: "Ada", picked: [{ targetId: 7, name: "Ada" }] });
  });

  it("keeps a pick's name under its target when the picker was left and opened again meanwhile, with the names given since", async () => {
    cast.rename(cast.view().rows.find((r) => r.key === "entry:m1:1")!, "Ada");
    let land = () => undefined as void;
    fake.answer("add_target", () => new Promise((resolve) => (land = () => { targets = [target(7)]; resolve(7); })));
    const picking = cast.toggle(cast.view().rows.find((r) => r.key === "entry:m1:1")!);
    await vi.advanceTimersByTimeAsync(0);
    cast.dispose();
    const again = new PeopleCast("h1", ["/v/a.mp4"], () => busy);
    again.open();
    await vi.advanceTimersByTimeAsync(0);
    again.rename(again.view().rows.find((r) => r.key === "entry:m1:2")!, "Bo");
    land();
    await picking;
    expect(JSON.parse(localStorage.getItem(namesKey("h1"))!)).toEqual({ "entry:m1:1": "Ada", "entry:m1:2": "Bo", t7: "Ada" });
    await again.reload();
    expect(again.view().picked).toMatchObject([{ targetId: 7, name: "Ada" }]);
    again.dispose();
  });

  it("shows both picks when the targets read after the first answer last", async () => {
    busy = true;
    fake.answer("add_target", (a: { boxId: number }) => {
      const id = a.boxId / 10;
      targets = [...targets, { ...target(id), spans: [] }];
      return id;
    });
    const held: (() => void)[] = [];
    fake.answer("targets", () => {
      const now = targets;
      return new Promise((resolve) => held.push(() => resolve(now)));
    });
    const rows = cast.view().rows;
    const first = cast.toggle(rows[0]);
    await vi.advanceTimersByTimeAsync(0);
    const picks = [first, cast.toggle(rows[1])];
    for (let turn = 0; turn < 10; turn++) {
      await vi.advanceTimersByTimeAsync(0);
      held.pop()?.();
    }
    await Promise.all(picks);
    await vi.advanceTimersByTimeAsync(0);
    expect(cast.view().picked.map((r) => r.targetId).sort()).toEqual([1, 2]);
  });

  it("a second press while the pick is on its way is worked out on the targets as stored then", async () => {
    busy = true;
    let land = () => undefined as void;
    // The first pick is held; any other lands at once.
    fake.answer("add_target", () => {
      if (count("add_target") > 1) return (targets = [...targets, target(8)]), 8;
      return new Promise((resolve) => (land = () => { targets = [target(7)]; resolve(7); }));
    });
    fake.answer("remove_target", (a: { id: number }) => ((targets = targets.filter((t) => t.id !== a.id)), null));
    const picking = cast.toggle(cast.view().rows.find((r) => r.key === "entry:m1:1")!);
    await vi.advanceTimersByTimeAsync(0);
    // The row still shows the tile unpicked; the press takes back the pick on its way.
    const row = cast.view().rows.find((r) => r.key === "entry:m1:1")!;
    expect(row.inCast).toBe(false);
    const again = cast.toggle(row);
    land();
    await Promise.all([picking, again]);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.commands().filter((c) => c === "add_target" || c === "remove_target")).toEqual(["add_target", "remove_target"]);
    expect(targets).toEqual([]);
    expect(cast.view().picked).toEqual([]);
    // And a pick taken back twice at once is taken back once.
    targets = [target(3)];
    await cast.reload();
    const pick = cast.view().rows.find((r) => r.targetId === 3)!;
    await Promise.all([cast.toggle(pick), cast.toggle(pick)]);
    expect(fake.calls.filter((c) => c.command === "remove_target").map((c) => c.args.id)).toEqual([7, 3]);
    expect(cast.get().error).toBeNull();
  });

  it("presses made on a row before any lands alternate on the person as they are now, also once picked again under a new id", async () => {
    busy = true;
    gallery = [tile(1, { picked: 5 })];
    targets = [target(5)];
    let next = 6;
    fake.answer("add_target", () => {
      const id = next++;
      targets = [...targets, target(id)];
      return id;
    });
    fake.answer("remove_target", (a: { id: number }) => ((targets = targets.filter((t) => t.id !== a.id)), null));
    await cast.reload();
    await vi.advanceTimersByTimeAsync(0);
    // One row as shown, pressed again and again before the first press lands.
    const row = cast.view().rows.find((r) => r.key === "entry:m1:1")!;
    expect(row).toMatchObject({ inCast: true, targetId: 5 });
    await Promise.all([cast.toggle(row), cast.toggle(row), cast.toggle(row), cast.toggle(row)]);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.calls.filter((c) => c.command === "add_target" || c.command === "remove_target").map((c) => `${c.command} ${c.args.id ?? ""}`.trim())).toEqual([
      "remove_target 5",
      "add_target",
      "remove_target 6",
      "add_target",
    ]);
    expect(targets.map((t) => t.id)).toEqual([7]);
  });

  it("Anyone takes back a pick still on its way", async () => {
    busy = true;
    let land = () => undefined as void;
    fake.answer("add_target", () => new Promise((resolve) => (land = () => { targets = [target(7)]; resolve(7); })));
    fake.answer("remove_target", (a: { id: number }) => ((targets = targets.filter((t) => t.id !== a.id)), null));
    const picking = cast.toggle(cast.view().rows[0]);
    await vi.advanceTimersByTimeAsync(0);
    const clearing = cast.clear();
    land();
    await Promise.all([picking, clearing]);
    await vi.advanceTimersByTimeAsync(0);
    expect(targets).toEqual([]);
    expect(cast.view().picked).toEqual([]);
  });

  it("starts no match search while the engine is busy", async () => {
    busy = true;
    await cast.toggle(cast.view().rows[0]);
    expect(count("add_target")).toBe(1);
    expect(count("find_matches")).toBe(0);
  });

  it("shows a failed pick and a failed clear in its own words", async () => {
    fake.fail("add_target", "Error: The target's video is gone.");
    await cast.toggle(cast.view().rows[0]);
    expect(cast.get().error).toBe("The target's video is gone.");
    targets = [target(3), target(4)];
    await cast.reload();
    fake.answer("remove_target", (args: Record<string, unknown>) => {
      if (args.id === 3) throw "";
      return null;
    });
    await cast.clear();
    expect(fake.calls.filter((c) => c.command === "remove_target").map((c) => c.args.id)).toEqual([3, 4]);
    expect(cast.get().error).toBe("Tovu couldn't clear everyone. Some are still picked.");
  });

  it("renaming to blanks forgets the name", () => {
    const row = cast.view().rows[0];
    cast.rename(row, "Bo");
    cast.rename(row, "   ");
    expect(JSON.parse(localStorage.getItem(namesKey("h1"))!)).toEqual({});
  });
});
