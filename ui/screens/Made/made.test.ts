import { describe, expect, it } from "vitest";
import type { FoundClip } from "../../stores/foundClips";
import { clipWith, type Some } from "../../test/views";
import {
  brollNotes,
  folderToShow,
  highlightName,
  madeTiles,
  postingStatus,
  rated,
  ratingColour,
  rowsFor,
  shapeTag,
  shorterNote,
  stillsNote,
  tileMeta,
  toggledReason,
  type MadeCutRow,
} from "./made";
import { resultsWith } from "../../test/views";

const NOW = new Date(2026, 11, 14, 15, 0);

const row = (runId: number, over: Partial<MadeCutRow> = {}): MadeCutRow => ({
  runId,
  fileHash: "h1",
  name: "trip",
  sourceName: "trip.mp4",
  sourceFile: "/videos/trip.mp4",
  madeAt: `2026-12-1${runId} 10:00:00`,
  cutPath: `/out/trip/trip${runId}.mp4`,
  cutSeconds: 75,
  cutWrittenMs: 1000 * runId,
  stillCount: 3,
  posterPath: `/out/trip/Stills/trip_still1.jpg`,
  outputDir: "/out/trip",
  present: true,
  ...over,
});

const clip = (over: Some<FoundClip> = {}): FoundClip =>
  clipWith({
    startS: 10,
    endS: 42,
    title: "The big wave",
    kept: true,
    saved: { path: "/out/trip/Clips/The big wave.mp4", at: "2026-12-14T10:00:00Z", notes: [] },
    ...over,
  });

describe("names and status", () => {
  it.each([
    ["trip", "trip.mp4", "Highlight"],
    ["", "trip.mp4", "Highlight"],
    ["trip (2)", "trip.mp4", "Highlight cut (2)"],
    ["trip (two)", "trip.mp4", "trip (two)"],
    ["Beach day", "trip.mp4", "Beach day"],
    ["my.trip", "my.trip.mov", "Highlight"],
  ])("a highlight named %j from %j shows %j", (name, source, shown) => expect(highlightName(name, source)).toBe(shown));

  it.each([
    ["posted ones, short names in posted order", { posted: { reels: "2026-12-14T02:00:00Z", shorts: "2026-12-13T02:00:00Z" } }, "Posted · Shorts, Reels", true, true],
    ["a planned time ahead", { when: new Date(2026, 11, 16, 18, 30).toISOString(), posted: {} }, "Scheduled · Wed 16 Dec, 6:30 pm", true, false],
    ["a planned time gone by", { when: new Date(2026, 11, 1).toISOString() }, "In folder", false, false],
    ["no plan", null, "In folder", false, false],
  ])("%s", (_, plan, where, live, posted) => expect(postingStatus(plan, NOW)).toEqual({ where, live, posted }));

  it.each([
    [0.5625, "9:16"],
    [0.58, "9:16"],
    [1.02, "1:1"],
    [1.76, "16:9"],
    [1.5, null],
    [null, null],
  ])("the shape of aspect %s is %s", (aspect, tag) => expect(shapeTag(aspect)).toBe(tag));
});

describe("the tiles", () => {
  it("lists made clips, then each highlight and its stills, newest run first", () => {
    const rows = rowsFor([row(1), row(2), row(3, { fileHash: "other" }), row(4, { forgotten: true })], "h1");
    const tiles = madeTiles({
      fileHash: "h1",
      clips: [clip(), clip({ startS: 50, endS: 60, saved: null })],
      rows,
      results: resultsWith({ runId: 2, stills: [{ path: "/a.jpg", kept: true, time: 1 }, { path: "/b.jpg", kept: false, time: 2 }] }),
      shape: "source",
      project: "trip",
      now: NOW,
      planOf: (run) => (run === 2 ? { posted: { tiktok: "2026-12-14T02:00:00Z" } } : null),
    });
    expect(tiles.map((t) => [t.key, t.name, tileMeta(t, null)])).toEqual([
      ["clip:h1:10-42", "The big wave", "16:9 · 0:32"],
      ["cut:2", "Highlight", "1:15 · Posted · TikTok"],
      ["stills:2", "1 still", "Full resolution"],
      ["cut:1", "Highlight", "1:15"],
      ["stills:1", "3 stills", "Full resolution"],
    ]);
    expect(tiles.map((t) => t.aspect)).toEqual([16 / 9, 16 / 9, 3 / 2, 16 / 9, 3 / 2]);
    // Only the current run's highlight takes a new name; only the newest present one can be posted.
    expect(tiles.filter((t) => t.current).map((t) => t.key)).toEqual(["cut:2"]);
    expect(tiles.filter((t) => t.canPost).map((t) => t.key)).toEqual(["clip:h1:10-42", "cut:2"]);
    // A clip's shape tag follows the loaded video; a shape of none of the three says how it was made.
    expect(tileMeta(tiles[0], 9 / 16)).toBe("9:16 · 0:32");
    expect(tileMeta(tiles[0], 4 / 3)).toBe("As shot · 0:32");
  });

  it("counts the stills a run asked for none lists on the run that made them, once", () => {
    const stills = [{ path: "/a.jpg", kept: true, time: 1 }, { path: "/b.jpg", kept: false, time: 2 }, { path: "/c.jpg", kept: true, time: 3 }];
    const tiles = madeTiles({ fileHash: "h1", clips: [], rows: [row(2, { stillCount: 0 }), row(1)], results: resultsWith({ runId: 2, stillsRunId: 1, stills }), shape: "9:16", project: null, planOf: () => null });
    expect(tiles.map((t) => [t.key, t.name])).toEqual([
      ["cut:2", "Highlight"],
      ["cut:1", "Highlight"],
      ["stills:1", "2 stills"],
    ]);
  });

  it("offers the rename on the highlight the project has when its newest run made stills alone", () => {
    const made = (results: Parameters<typeof resultsWith>[0]) =>
      madeTiles({ fileHash: "h1", clips: [], rows: [row(3, { cutPath: null, cutSeconds: 0 }), row(2), row(1)], results: resultsWith(results), shape: "9:16", project: null, planOf: () => null })
        .filter((t) => t.current).map((t) => t.key);
    expect(made({ runId: 3, cutPath: null, cutRunId: 2 })).toEqual(["cut:2"]);
    // A run that wrote its own highlight is the current one, as is a chosen older one.
    expect(made({ runId: 2, cutPath: "/out/b.mp4", cutRunId: 2 })).toEqual(["cut:2"]);
    expect(made({ runId: 1, cutPath: "/out/a.mp4", cutRunId: 2 })).toEqual(["cut:1"]);
    expect(made({ runId: 3, cutPath: null, cutRunId: null })).toEqual([]);
  });

  it("marks a highlight whose file is gone as missing and never postable", () => {
    const tiles = madeTiles({ fileHash: "h1", clips: [], rows: [row(2, { present: false }), row(1)], results: resultsWith({ runId: 2 }), shape: "9:16", project: null, planOf: () => null });
    const gone = tiles.find((t) => t.key === "cut:2")!;
    expect(gone).toMatchObject({ missing: true, canPost: false, where: "File missing" });
    expect(tileMeta(gone, null)).toBe("1:15 · File missing");
    expect(tiles.find((t) => t.key === "cut:1")!.canPost).toBe(true);
  });

  it("makes no highlight tile for a run without a cut or with an empty one", () => {
    const tiles = madeTiles({ fileHash: "h1", clips: [], rows: [row(1, { cutPath: null }), row(2, { cutSeconds: 0, stillCount: 0 })], results: null, shape: "9:16", project: null, planOf: () => null });
    expect(tiles.map((t) => t.key)).toEqual(["stills:1"]);
  });
});

describe("notes and folder", () => {
  it.each([
    [90, 70, "Shorter than the 1:30 asked for. Mark more moments in Keep to lengthen it."],
    [90, 73, null],
    [8, 4, null],
    [null, 40, null],
    [90, 0, null],
  ])("asked %s s, chose %s s", (asked, chose, note) => expect(shorterNote(asked, chose)).toBe(note));

  it("counts the run's own stills against those asked", () => {
    const stills = [{ added: false }, { added: false }, { added: true }];
    expect(stillsNote(stills, 5)).toBe("2 of 5 stills; the rest weren't sharp enough.");
    expect(stillsNote(stills, 2)).toBeNull();
    expect(stillsNote([], 5)).toBeNull();
  });

  it("names the B-roll shots a made clip went without", () => {
    const notes = brollNotes([
      clip({ saved: { path: "/a.mp4", notes: ["B-roll shot 1 skipped", "b-roll shot 3 skipped", "Captions off"] } }),
      clip({ title: "Calm", saved: { path: "/b.mp4", notes: ["B-roll shot 2 skipped"] } }),
      clip({ saved: { path: "/c.mp4", notes: [] } }),
    ]);
    expect(notes).toEqual(["The big wave: 2 B-roll shots skipped.", "Calm: 1 B-roll shot skipped."]);
  });

  it("shows the run's folder, else the made clips' project folder", () => {
    expect(folderToShow(resultsWith({ cutPath: "/out/trip/trip.mp4", outputDir: "/out/trip" }), [clip()])).toBe("/out/trip");
    expect(folderToShow(null, [clip()])).toBe("/out/trip");
    expect(folderToShow(null, [clip({ saved: { path: "/elsewhere/a.mp4" } })])).toBe("/elsewhere");
    expect(folderToShow(null, [])).toBeNull();
  });
});

describe("the rating", () => {
  it("keeps the reasons while the rating stays on its side and clears them when it crosses", () => {
    const five = toggledReason({ rating: 5, reasons: [] }, "right_length");
    const four = rated(five, 4)!;
    expect(four).toEqual({ rating: 4, reasons: ["right_length"] });
    expect(rated(four, 4)).toBeNull();
    expect(rated(four, 2)).toEqual({ rating: 2, reasons: [] });
    expect(rated({ rating: null, reasons: [] }, 3)).toEqual({ rating: 3, reasons: [] });
    expect(toggledReason(four, "right_length").reasons).toEqual([]);
  });

  it.each([
    [5, "#7ec487"],
    [4, "#7ec487"],
    [3, "#f2d14b"],
    [1, "#ff8a7a"],
  ])("rating %i is coloured %s", (rating, colour) => expect(ratingColour(rating)).toBe(colour));
});
