// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { installFake, type FakeBridge } from "../test/fakeBridge";
import { LibraryStore } from "./library";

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
  it("keep only what the screens show, a name that is the file's name held once", async () => {
    fake.answer("library", [answered("a")]);
    await store.reload();
    const [entry] = store.get().entries!;
    expect(Object.keys(entry).sort()).toEqual(
      ["clips", "cutSeconds", "durationS", "fileHash", "fileName", "lastSeen", "madeCut", "name", "present", "runCount", "sourceFile", "stillCount", "strip", "stripPath"].sort(),
    );
    expect(entry.strip).toEqual({ path: "strip.jpg", columns: 10, rows: 2, tileWidth: 160, tileHeight: 90, intervalS: 2.5, count: 15 });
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

  it("reads the list whole when told it is unchanged since a list another reload has replaced", async () => {
    const lists: Record<string, string[]> = { t1: ["a"], t2: ["a", "b"] };
    let latest = "t1";
    // Each later answer is given by hand with the list as the native side found it.
    const answers: ((found: string) => void)[] = [];
    fake.answer("library_if_changed", ({ tag }: { tag: string | null }) =>
      tag === null
        ? { tag: latest, entries: lists[latest].map((h) => answered(h)) }
        : new Promise((resolve) => answers.push((found) => resolve({ tag: found, entries: found === tag ? null : lists[found].map((h) => answered(h)) }))),
    );
    await store.reload();
    latest = "t2";
    const changed = store.reload();
    const unchanged = store.reload();
    await Promise.resolve();
    answers[0]("t2");
    await changed;
    expect(store.get().entries!.map((e) => e.fileHash)).toEqual(["a", "b"]);
    // Found before the change, answered after it: the entries held are newer than it says.
    answers[1]("t1");
    await unchanged;
    expect(store.get().entries!.map((e) => e.fileHash)).toEqual(["a", "b"]);
    expect(fake.calls.map((c) => c.args.tag)).toEqual([null, "t1", "t1", null]);
  });
});
