// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LibraryEntry } from "../../commands/library";
import { clipsViewWith, clipWith } from "../../test/views";
import { COUNTS_KEY, countsOf, emptyText, folderTail, groupByAge, libraryRows, narrowingSearch, shownItems, storedCounts, tileLine, TILE_BOXES, type Filter } from "./library";
import { buildItems, buildItemsInSlices, highlightName, planWhere, type LibraryItem, type MadeClips, type MadeCut } from "./libraryItems";

const NOW = new Date("2026-03-20T12:00:00");

const entry = (hash: string, patch: Partial<LibraryEntry> = {}) =>
  ({ fileHash: hash, sourceFile: `/v/${hash}.mp4`, name: `${hash}.mp4`, fileName: `${hash}.mp4`, present: true, durationS: 600, strip: null, stripPath: null, ...patch }) as LibraryEntry;

const cut = (runId: number, hash: string, patch: Partial<MadeCut> = {}): MadeCut => ({
  runId,
  fileHash: hash,
  sourceFile: `/v/${hash}.mp4`,
  sourceName: `${hash}.mp4`,
  name: `${hash}`,
  madeAt: `2026-03-${String(runId).padStart(2, "0")}T10:00:00`,
  cutPath: `/out/${hash}/${hash}.mp4`,
  cutWrittenMs: 1000 + runId,
  present: true,
  cutSeconds: 95,
  stillCount: 0,
  posterPath: null,
  forgotten: false,
  ...patch,
});

const clips = (hash: string, list: { path: string; at: string; kept?: boolean; post?: unknown; title?: string }[], sources = [`/v/${hash}.mp4`]): MadeClips =>
  clipsViewWith({
    fileHash: hash,
    sources,
    clips: list.map((c, i) => clipWith({ startS: i * 10, endS: i * 10 + 42, title: c.title ?? null, kept: c.kept ?? true, saved: { path: c.path, at: c.at }, post: (c.post as never) ?? null })),
  });

const build = (patch: Partial<Parameters<typeof buildItems>[0]>) =>
  buildItems({ entries: [], cuts: [], projectClips: [], archived: [], outputDir: "/home/me/Videos/Tovu", plans: () => null, now: NOW, ...patch });

describe("library items", () => {
  it("lists a missing highlight of a live project, drops one of a deleted project, and posts only each video's newest", () => {
    const items = build({
      entries: [entry("a", { name: "Lake day" }), entry("b")],
      cuts: [
        cut(3, "a"),
        cut(5, "a", { name: "a (2)", stillCount: 12, posterPath: "/out/a/stills/1.jpg" }),
        cut(4, "b", { present: false }),
        cut(2, "gone", { present: false, forgotten: true }),
        cut(1, "c", { cutPath: null, cutSeconds: 0, stillCount: 3, outputDir: "/out/c" }),
      ],
    });
    expect(items.map((i) => [i.key, i.name, i.where, i.canPost])).toEqual([
      ["cut-5", "Highlight cut (2)", "In folder", true],
      ["stills-5", "Highlight cut (2), 12 stills", "In folder", false],
      ["cut-4", "Highlight", "File missing", false],
      ["cut-3", "Highlight", "In folder", false],
      ["stills-1", "Highlight, 3 stills", "In folder", false],
    ]);
    expect(items[0]).toMatchObject({ project: "Lake day", from: "a.mp4", length: "1m 35s", video: "/out/a/a.mp4", version: 1005, sourcePath: "/v/a.mp4" });
    expect(items[1]).toMatchObject({ reveal: "/out/a/stills/1.jpg", length: "12" });
    expect(tileLine(items[1])).toBe("12 stills · In folder");
    // Stills without a poster are shown in the folder of the run that made them, wherever new things go now.
    expect(items[4].reveal).toBe("/out/c");
    expect(build({ cuts: [cut(1, "c", { cutPath: null, cutSeconds: 0, stillCount: 3, outputDir: null })] })[0].reveal).toBe("/home/me/Videos/Tovu");
  });

  it("lists a clip found both in its project and among the archived ones once, and archived ones as forgotten", () => {
    const posted = { posted: { reels: "2026-03-18T09:00:00", shorts: "2026-03-17T09:00:00" } };
    const items = build({
      entries: [entry("a", { fileName: "Lake.mp4" })],
      projectClips: [clips("a", [{ path: "/out/a/1.mp4", at: "2026-03-10T10:00:00", post: posted, title: "Splash" }, { path: "/out/a/2.mp4", at: "2026-03-11T10:00:00", kept: false }])],
      archived: [
        clips("a", [{ path: "/out/a/1.mp4", at: "2026-03-10T10:00:00" }]),
        clips("z", [{ path: "/out/z/1.mp4", at: "2026-03-12T10:00:00" }], ["/v/z1.mp4", "/v/z2.mp4", "/v/z3.mp4"]),
      ],
    });
    expect(items.map((i) => [i.key, i.from, i.forgotten, i.canPost, i.where])).toEqual([
      ["clip-/out/z/1.mp4", "z1.mp4 +2", true, false, "In folder"],
      ["clip-/out/a/2.mp4", "Lake.mp4", false, false, "In folder"],
      ["clip-/out/a/1.mp4", "Lake.mp4", false, true, "Posted · Shorts, Reels"],
    ]);
    expect(items[2]).toMatchObject({ name: "Splash", length: "42s", posted: true });
    expect(items[1].name).toBe("A moment at 0:10");
    expect(countsOf(items)).toEqual({ All: 3, Cuts: 0, Clips: 3, Stills: 0, Posted: 1 });
  });

  it("builds a large library in slices, giving the page its turn between them, to the same list", async () => {
    const sources = {
      entries: [entry("a")],
      cuts: Array.from({ length: 1000 }, (_, i) => cut(i + 1, i % 3 ? "a" : `h${i}`, { madeAt: new Date(NOW.getTime() - ((i * 7919) % 1000) * 60000).toISOString(), stillCount: i % 2 })),
      projectClips: [clips("a", [{ path: "/out/a/1.mp4", at: "2026-03-10T10:00:00" }])],
      archived: [],
      outputDir: null,
      plans: () => null,
      now: NOW,
    };
    const whole = buildItems(sources);
    // A clock that moves 5 ms at every look: a slice ends every second step.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 5));
    let turns = 0;
    const between = setInterval(() => turns++, 0);
    try {
      const sliced = await buildItemsInSlices(sources, () => true);
      expect(sliced?.map((i) => i.key)).toEqual(whole.map((i) => i.key));
      expect(sliced?.filter((i) => i.canPost).map((i) => i.key)).toEqual(whole.filter((i) => i.canPost).map((i) => i.key));
      expect(turns).toBeGreaterThan(2);
      // Given up as soon as it is no longer wanted.
      let wanted = 3;
      expect(await buildItemsInSlices(sources, () => --wanted > 0)).toBeNull();
    } finally {
      clearInterval(between);
      vi.restoreAllMocks();
    }
    expect(whole).toHaveLength(1000 + 500 + 1);
    expect(shownItems(whole, "All", "h999")).toEqual(whole.filter((i) => i.fileHash === "h999"));
  });

  it.each([
    ["", "trip.mp4", "Highlight"],
    ["trip", "trip.mp4", "Highlight"],
    ["trip (3)", "trip.mp4", "Highlight cut (3)"],
    ["trip (x)", "trip.mp4", "trip (x)"],
    ["Best bits", "trip.mp4", "Best bits"],
  ])("a highlight named %j from %s is %s", (name, source, shown) => expect(highlightName(name, source)).toBe(shown));

  it("says when a plan is scheduled ahead, and nothing of a past one", () => {
    expect(planWhere({ when: "2026-03-24T18:30:00" }, NOW)).toBe("Scheduled · Tue 24 Mar 06:30 pm");
    expect(planWhere({ when: "2026-03-01T18:30:00" }, NOW)).toBe("In folder");
  });
});

describe("library views", () => {
  const items = build({
    entries: [entry("a", { name: "Lake day" })],
    cuts: [cut(19, "a", { madeAt: "2026-03-20T09:00:00", stillCount: 2 }), cut(16, "a", { madeAt: "2026-03-16T09:00:00", name: "Sunset" }), cut(2, "a", { madeAt: "2026-02-02T09:00:00", name: "Snow" }), cut(1, "a", { madeAt: "2025-12-02T09:00:00", name: "Old" })],
  });

  it("groups by age: today, this week, the month, the month and year", () => {
    expect(groupByAge(items, NOW).map((g) => [g.heading, g.items.length])).toEqual([
      ["Today", 2],
      ["This week", 1],
      ["February", 1],
      ["December 2025", 1],
    ]);
  });

  it("searches names, sources and projects, within the filter", () => {
    expect(shownItems(items, "All", "  LAKE ").length).toBe(5);
    expect(shownItems(items, "Stills", "lake").map((i) => i.key)).toEqual(["stills-19"]);
    expect(shownItems(items, "Cuts", "sun").map((i) => i.name)).toEqual(["Sunset"]);
    expect(emptyText("Posted", "", items.length)).toBe("Nothing posted yet");
    expect(emptyText("Posted", "x", items.length)).toBe("Nothing matches");
    expect(emptyText("All", "", 0)).toBe("Nothing made yet");
    expect(folderTail("/home/me/Videos/Tovu/")).toBe("Videos/Tovu");
  });

  it("narrows a growing search from its last answer and starts over when it shrinks or what it searched changed", () => {
    const search = narrowingSearch();
    const other = [...items];
    const steps: [LibraryItem[], Filter, string][] = [
      [items, "All", "s"],
      [items, "All", "su"],
      [items, "All", "sun"],
      [items, "All", " sun "],
      [items, "All", "s"],
      [items, "Stills", "s"],
      [items, "Stills", "sl"],
      [items, "Cuts", ""],
      [items, "Cuts", "s"],
      [other, "Cuts", "sn"],
      [items, "All", "lake"],
      [items, "All", "ake"],
    ];
    for (const [list, filter, text] of steps) expect([filter, text, search(list, filter, text)]).toEqual([filter, text, shownItems(list, filter, text)]);
    const every = search(items, "All", "la");
    expect(every).toHaveLength(items.length);
    expect(search(items, "All", "lak")).toBe(every);
  });
});

describe("stored counts", () => {
  beforeEach(() => localStorage.clear());
  it.each([
    [{ All: 3, Cuts: 1, Clips: 1, Stills: 1, Posted: 0 }, true],
    [{ All: 3, Cuts: 1, Clips: 1, Stills: 1 }, false],
    [{ All: "3", Cuts: 1, Clips: 1, Stills: 1, Posted: 0 }, false],
    [[1, 2, 3, 4, 5], false],
  ])("%j is read: %s", (value, read) => {
    localStorage.setItem(COUNTS_KEY, JSON.stringify(value));
    expect(storedCounts() !== null).toBe(read);
  });
});

describe("the library's rows", () => {
  const item = (key: string, kind: LibraryItem["kind"]) => ({ key, kind }) as LibraryItem;
  const lines = (width: number, kinds: LibraryItem["kind"][]) =>
    libraryRows([{ heading: "March", items: kinds.map((k, i) => item(`${k}${i}`, k)) }], width)
      .filter((r) => r.items)
      .map((r) => r.items!.map((i) => i.key).join(" "));

  it.each([
    // Cuts and stills are 256 wide, clips 144, with 20 between.
    ["exactly three cuts fit", 808, ["Cut", "Cut", "Cut", "Cut"], ["Cut0 Cut1 Cut2", "Cut3"]],
    ["one pixel short, two", 807, ["Cut", "Cut", "Cut"], ["Cut0 Cut1", "Cut2"]],
    ["a clip fits where a cut would not", 700, ["Cut", "Stills", "Clip", "Cut"], ["Cut0 Stills1 Clip2", "Cut3"]],
    ["a tile wider than the line still gets a line", 100, ["Cut", "Clip"], ["Cut0", "Clip1"]],
  ] as const)("lines wrap as the page wraps them: %s", (_name, width, kinds, expected) => {
    expect(lines(width, [...kinds])).toEqual(expected);
  });

  it("makes each row as high as drawn: headings with the gap above all but the first, lines as their tallest tile", () => {
    const rows = libraryRows(
      [
        { heading: "March", items: [item("a", "Cut"), item("b", "Clip"), item("c", "Cut")] },
        { heading: "February", items: [item("d", "Stills")] },
      ],
      420,
    );
    expect(rows.map((r) => [r.heading ?? r.items!.map((i) => i.key).join(""), r.height])).toEqual([
      ["March", 28],
      ["ab", TILE_BOXES.Clip.height + 20],
      ["c", TILE_BOXES.Cut.height],
      ["February", 24 + 28],
      ["d", TILE_BOXES.Stills.height],
    ]);
  });
});
