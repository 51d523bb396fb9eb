import { describe, expect, it } from "vitest";
import type { ClipProjectEntry, LibraryEntry } from "../../commands/library";
import { timeKey } from "../../stores/library";
import { buildRows, deleteMessage, rowBadge, rowSummary, searchRows, type Activity, type Row } from "./rows";
import { addToShelf, deletedToast, startedToast, takeOffShelf } from "./shelves";

const entry = (fileHash: string, patch: Partial<LibraryEntry> = {}): LibraryEntry => ({
  fileHash,
  sourceFile: `/v/${fileHash}.mp4`,
  name: "",
  fileName: `${fileHash}.mp4`,
  present: true,
  durationS: 60,
  runCount: 0,
  madeCut: false,
  cutSeconds: 0,
  stillCount: 0,
  seen: null,
  strip: null,
  stripPath: null,
  ...patch,
});

const project = (fileHash: string, patch: Partial<ClipProjectEntry> = {}): ClipProjectEntry => ({
  fileHash,
  sources: [`/v/${fileHash}.mp4`],
  durationS: 30,
  madeAt: "",
  picker: "",
  found: 0,
  kept: 0,
  saved: 0,
  posted: 0,
  poster: null,
  hidden: false,
  ...patch,
});

const idle = { running: null, finding: null, preparing: null };
const row = (e: Partial<LibraryEntry> | null, p: Partial<ClipProjectEntry> | null): Row =>
  buildRows(e ? [entry("h", e)] : [], p ? [project("h", p)] : [])[0];

describe("the home's rows", () => {
  it("joins entries and clip projects, drops hidden ones and sorts newest first", () => {
    const rows = buildRows(
      [entry("a", { seen: timeKey("2026-01-01") }), entry("b", { present: false }), entry("c", { seen: timeKey("2026-01-02") })],
      [
        project("a", { madeAt: "2026-03-01" }),
        project("d", { sources: ["/x/one.mp4", "/x/two.mp4", "/x/three.mp4"], madeAt: "2026-02-01" }),
        project("e", { sources: [], madeAt: "2025-01-01" }),
        project("f", { hidden: true, madeAt: "2027-01-01" }),
      ],
    );
    expect(rows.map((r) => [r.fileHash, r.name, r.when])).toEqual([
      ["a", "a", timeKey("2026-03-01")],
      ["d", "one.mp4 +2", timeKey("2026-02-01")],
      ["c", "c", timeKey("2026-01-02")],
      ["e", "A video", timeKey("2025-01-01")],
      ["b", "b", null],
    ]);
    expect(rows.find((r) => r.fileHash === "b")!.path).toBeNull();
    expect(rows[0].path).toBe("/v/a.mp4");
  });

  it.each([
    [{}, null, "Nothing yet"],
    [{ madeCut: true }, null, "A highlight"],
    [{ madeCut: true, cutSeconds: 75, stillCount: 4 }, { saved: 1 }, "1:15 highlight · 4 stills · 1 clip"],
    [{}, { saved: 3 }, "3 clips"],
    // The newest run made stills alone; the highlight of the run before it is still there.
    [{ madeCut: false, cutSeconds: 75, stillCount: 4 }, null, "1:15 highlight · 4 stills"],
  ])("summary of %j and %j is %s", (e, p, text) => expect(rowSummary(row(e, p))).toBe(text));

  it.each([
    [{}, { found: 9, kept: 5, saved: 2 }, "3 kept to make", "fresh"],
    [{ present: false }, { found: 9 }, "File missing", "alarm"],
    [{}, { found: 4 }, "Ready to review", "fresh"],
    [{}, { found: 4, kept: 2, saved: 2, posted: 2 }, "All posted", "quiet"],
    [{}, { found: 4, kept: 3, saved: 3, posted: 1 }, "1 of 3 posted", "quiet"],
    [{ stillCount: 2 }, null, "Made", "quiet"],
    [{ runCount: 1 }, null, "Moments found", "fresh"],
    [{}, null, "Not started", "quiet"],
  ])("badge of %j and %j is %s", (e, p, text, tone) => expect(rowBadge(row(e, p), idle)).toMatchObject({ text, tone }));

  it("puts work on a video before anything it holds", () => {
    const missing = row({ present: false }, null);
    expect(rowBadge(missing, { ...idle, preparing: "h" }).text).toBe("Getting ready");
    expect(rowBadge(missing, { ...idle, finding: "h", preparing: "h" }).text).toBe("Finding clips");
    expect(rowBadge(missing, { running: "h", finding: "h", preparing: "h" }).text).toBe("Working");
  });

  it("searches names, file names, summaries and badges, whatever their case", () => {
    const rows = buildRows(
      [entry("beach", { present: false }), entry("ski", { name: "Alps trip", stillCount: 2 }), entry("dive", { fileName: "Reef_DIVE.MP4", sourceFile: "/v/Reef_DIVE.MP4" })],
      [],
    );
    const found = (text: string, activity: Activity = idle) => searchRows(rows, text, activity).map((r) => r.fileHash);
    expect(found("  MISSING ")).toEqual(["beach"]);
    expect(found("alps")).toEqual(["ski"]);
    expect(found("ski.mp4")).toEqual(["ski"]);
    expect(found("stills")).toEqual(["ski"]);
    expect(found("reef_dive.mp4")).toEqual(["dive"]);
    expect(found("Reef_D")).toEqual(["dive"]);
    expect(found("")).toEqual(["beach", "ski", "dive"]);
    // A job's badge is searched while it runs, and the quiet text comes back once it is over.
    expect(found("working", { ...idle, running: "dive" })).toEqual(["dive"]);
    expect(found("working")).toEqual([]);
    expect(found("not started")).toEqual(["dive"]);
  });
});

describe("the sentence a delete leaves", () => {
  const report = { copiesFreed: 0, copiesKept: false, movedFiles: 0, movedBytes: 0, leftFiles: 0, trashNote: null };
  it.each([
    [false, { movedFiles: 3 }, "Deleted “Trip”."],
    [false, { copiesKept: true }, "Deleted “Trip”. Tovu was busy, so its working copies were kept; Temporary files in Settings clears them."],
    [true, {}, "Deleted “Trip”. There was nothing it had made to move."],
    [true, { movedFiles: 1, movedBytes: 2048, leftFiles: 1 }, "Deleted “Trip”. 1 file (2 KB) moved to the Trash. 1 file was left where it is."],
    [true, { movedFiles: 2, movedBytes: 2048, leftFiles: 3, trashNote: "No bin here." }, "Deleted “Trip”. 2 files (2 KB) moved to the Trash. No bin here."],
    [true, { leftFiles: 2 }, "Deleted “Trip”. 2 files were left where they are."],
  ])("with the box %s and %j", (box, patch, text) => expect(deleteMessage("Trip", box, { ...report, ...patch })).toBe(text));
});

describe("putting projects on shelves", () => {
  const state = { favourites: ["a"], collections: [{ id: "c1", name: "Trips", projects: ["b"] }] };
  it.each([
    ["favourites", "a", "Already in Favourites.", null],
    ["favourites", "b", "Added to Favourites.", ["b", "a"]],
    ["c1", "b", "Already in Trips.", null],
    ["c1", "a", "Added to Trips.", ["a", "b"]],
  ])("%s gets %s: %s", (shelf, hash, toast, list) => {
    const move = addToShelf(state, shelf, hash)!;
    expect(move.toast).toBe(toast);
    if (list === null) expect(move.change).toBeNull();
    else {
      const next = move.change!(state);
      expect(shelf === "favourites" ? next.favourites : next.collections[0].projects).toEqual(list);
    }
  });

  it("takes a project out of the shown shelf and ignores shelves that are gone", () => {
    expect(takeOffShelf(state, "favourites", "a")!.change!(state).favourites).toEqual([]);
    expect(takeOffShelf(state, "c1", "b")).toMatchObject({ toast: "Taken out of Trips." });
    expect(addToShelf(state, "gone", "a")).toBeNull();
    expect(startedToast("  Dogs ")).toBe("Dogs started, with one project in it.");
    expect(deletedToast("")).toBe("The collection deleted. Its projects are still here.");
  });
});
