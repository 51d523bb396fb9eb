// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { installFake, refusal, type FakeBridge } from "../test/fakeBridge";
import { fileNameHolds, FIRST_PAGE, LibraryStore, PAGE, timeKey } from "./library";

// An entry as the native side answers it, with the counts no screen shows.
const answered = (hash: string, patch: Record<string, unknown> = {}) => ({
  file_hash: hash,
  source_file: `/v/${hash}.mp4`,
  name: `${hash}.mp4`,
  file_name: `${hash}.mp4`,
  present: true,
  duration_s: 60,
  run_count: 1,
  segment_count: 20,
  clip_count: 7,
  made_cut: true,
  cut_seconds: 28,
  still_count: 6,
  label_count: 3,
  pending_verdicts: 3,
  verdicts_yes: 2,
  verdicts_no: 1,
  last_seen: "2026-01-01T00:00:00+00:00",
  clips: 0,
  strip: { path: "strip.jpg", columns: 10, rows: 2, tile_width: 160, tile_height: 90, interval_s: 2.5, count: 15 },
  strip_path: `/w/media/${hash}/strip.jpg`,
  ...patch,
});

let fake: FakeBridge;
let store: LibraryStore;
beforeEach(() => {
  fake = installFake();
  store = new LibraryStore();
});

describe("the projects' entries", () => {
  it("keep only what the screens show, a name that is the file's name read from its path", async () => {
    fake.answer("library", [answered("a"), answered("b", { name: "Trip" }), answered("c", { file_name: "other.mp4", name: "other.mp4" }), answered("d", { last_seen: "" })]);
    await store.reload();
    const [a, b, c, d] = store.get().entries!;
    expect(a).toMatchObject({ fileHash: "a", sourceFile: "/v/a.mp4", name: "a.mp4", fileName: "a.mp4", present: true, durationS: 60, runCount: 1 });
    expect(a).toMatchObject({ madeCut: true, cutSeconds: 28, stillCount: 6, seen: timeKey("2026-01-01T00:00:00+00:00"), stripPath: "/w/media/a/strip.jpg" });
    expect(a.strip).toEqual({ path: "strip.jpg", columns: 10, rows: 2, tileWidth: 160, tileHeight: 90, intervalS: 2.5, count: 15 });
    for (const counted of ["segmentCount", "clipCount", "labelCount", "pendingVerdicts", "lastSeen"]) expect(counted in a).toBe(false);
    expect([b.name, b.fileName]).toEqual(["Trip", "b.mp4"]);
    expect([c.name, c.fileName]).toEqual(["other.mp4", "other.mp4"]);
    expect(d.seen).toBeNull();
    // The file's name is searched in the path's end only, never in its folders.
    expect([fileNameHolds(a, "a.mp4"), fileNameHolds(a, "/v/"), fileNameHolds(c, "other"), fileNameHolds(c, "/v/")]).toEqual([true, false, true, false]);
  });

  it.each([
    ["2026-01-01T00:00:01+00:00", "2026-01-01T00:00:00+00:00"],
    ["2026-01-01T01:00:00+00:00", "2026-01-01T01:30:00+02:00"],
    ["2060-01-01T00:00:00Z", "2019-01-01T00:00:00Z"],
  ])("order times as their texts' times stand: %s after %s", (later, earlier) => {
    expect(timeKey(later)!).toBeGreaterThan(timeKey(earlier)!);
  });

  it("stay the objects they were when a reload finds them unchanged, and the list too when nothing changed", async () => {
    fake.answer("library", [answered("a"), answered("b"), answered("c")]);
    await store.reload();
    const first = store.get().entries!;
    await store.reload();
    expect(store.get().entries).toBe(first);

    fake.answer("library", [answered("d"), answered("a"), answered("b", { still_count: 7 }), answered("c", { strip: null })]);
    await store.reload();
    const next = store.get().entries!;
    expect(next.map((e) => e.fileHash)).toEqual(["d", "a", "b", "c"]);
    expect(next[1]).toBe(first[0]);
    expect(next[2]).not.toBe(first[1]);
    expect(next[2].stillCount).toBe(7);
    expect(next[3].strip).toBeNull();

    // The same entries in another order are another list.
    fake.answer("library", [answered("a"), answered("d"), answered("b", { still_count: 7 }), answered("c", { strip: null })]);
    await store.reload();
    expect(store.get().entries).not.toBe(next);
    expect(store.get().entries![0]).toBe(next[1]);
  });
});

describe("a reload", () => {
  it("takes the list in only when it changed since the list held", async () => {
    fake.answer("library", [answered("a")]);
    await store.reload();
    const first = store.get().entries!;
    await store.reload();
    expect(store.get().entries).toBe(first);
    const sent = fake.calls.filter((c) => c.command === "library_if_changed").map((c) => c.args.tag);
    expect(sent).toEqual([null, JSON.stringify([answered("a")])]);
  });

  it("shows the newest page at once and the rest as it arrives, saying so until the list is whole", async () => {
    const all = Array.from({ length: FIRST_PAGE + PAGE + 5 }, (_, i) => answered(`h${i}`));
    fake.answer("library", all);
    const seen: { count: number; arriving: boolean }[] = [];
    store.subscribe(() => seen.push({ count: store.get().entries?.length ?? 0, arriving: store.get().arriving }));
    await store.reload();
    expect(store.get().entries!.map((e) => e.fileHash)).toEqual(all.map((e) => e.file_hash));
    expect(store.get().arriving).toBe(false);
    // Each page was taken in apart, the first small, and the list said it was still arriving.
    expect(seen.filter((s) => s.arriving).map((s) => s.count)).toEqual(expect.arrayContaining([FIRST_PAGE, FIRST_PAGE + PAGE]));
    const pages = fake.calls.filter((c) => c.command === "library_if_changed").map((c) => c.args);
    expect(pages.map((p) => [p.limit, (p.after as { fileHash: string } | undefined)?.fileHash])).toEqual([
      [FIRST_PAGE, undefined],
      [PAGE, `h${FIRST_PAGE - 1}`],
      [PAGE, `h${FIRST_PAGE + PAGE - 1}`],
    ]);

    // Read again with one project added at the top: every page moved, so each is read again;
    // the whole list stays shown until the new one is whole, and the unchanged entries stay the
    // objects they were.
    const before = store.get().entries!;
    fake.calls.length = 0;
    fake.answer("library", [answered("new"), ...all]);
    seen.length = 0;
    await store.reload();
    expect(seen.every((s) => !s.arriving && (s.count === before.length || s.count === before.length + 1))).toBe(true);
    const after = store.get().entries!;
    expect(after.length).toBe(all.length + 1);
    expect(after[1]).toBe(before[0]);
    expect(after[after.length - 1]).toBe(before[before.length - 1]);
  });

  it("takes in only the pages that changed", async () => {
    const all = Array.from({ length: FIRST_PAGE + 3 }, (_, i) => answered(`h${i}`));
    fake.answer("library", all);
    await store.reload();
    const first = store.get().entries!;
    all[FIRST_PAGE + 1] = answered(`h${FIRST_PAGE + 1}`, { still_count: 9 });
    await store.reload();
    const answers = fake.calls.slice(-2).map((c) => c.args.tag);
    expect(answers[0]).toBe(JSON.stringify(all.slice(0, FIRST_PAGE)));
    const next = store.get().entries!;
    expect(next[0]).toBe(first[0]);
    expect(next[FIRST_PAGE + 1].stillCount).toBe(9);
  });

  it("asked again while it reads, reads once more after, and both callers wait for the newer list", async () => {
    let list = ["a"];
    let release: () => void = () => undefined;
    let held = true;
    fake.answer("library", () => (held ? new Promise((r) => (release = () => r(list.map((h) => answered(h))))) : list.map((h) => answered(h))));
    const firstCall = store.reload();
    list = ["b", "a"];
    const secondCall = store.reload();
    held = false;
    release();
    await Promise.all([firstCall, secondCall]);
    expect(store.get().entries!.map((e) => e.fileHash)).toEqual(["b", "a"]);
    expect(fake.calls.filter((c) => c.command === "library_if_changed")).toHaveLength(2);
  });

  it("shows why when a later page cannot be read, and stops saying the list arrives", async () => {
    const all = Array.from({ length: FIRST_PAGE + 3 }, (_, i) => answered(`h${i}`));
    fake.answer("library_if_changed", ({ after }: { after?: unknown }) => {
      if (after) throw refusal("other", "database is locked");
      return { tag: "t", entries: all.slice(0, FIRST_PAGE) };
    });
    await store.reload();
    expect(store.get().entries).toHaveLength(FIRST_PAGE);
    expect(store.get().arriving).toBe(false);
    expect(store.get().homeError).toMatch(/database is locked/);
  });
});

describe("the home's error", () => {
  const opening = "Tovu couldn't open that. The database is locked.";

  // A read asked for after the error was shown clears it when it lands; a failed read says so, whatever was shown.
  it.each([
    ["a failed read's", "goes when the next read lands", "read", null, null],
    ["a failed read's", "gives way to the next read's failure", "read", "The disk is gone.", "Tovu couldn't open that. The disk is gone."],
    ["an opening's", "goes when a read asked for after it lands", "opening", null, null],
    ["an opening's", "gives way to a read's failure", "opening", "The disk is gone.", "Tovu couldn't open that. The disk is gone."],
  ])("%s %s", async (_, __, setBy, next, left) => {
    let failure: string | null = "The database is locked.";
    fake.answer("library_if_changed", () => {
      if (failure) throw refusal("other", failure);
      return { tag: "t", entries: [answered("a")] };
    });
    if (setBy === "read") await store.reload();
    else store.showHomeError(opening);
    expect(store.get().homeError).toBe(opening);
    failure = next;
    await store.reload();
    expect(store.get().homeError).toBe(left);
  });
});
