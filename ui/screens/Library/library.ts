// The library's rules: everything made, across projects, as viewer items with a status
// line; their names, filters, counts, search and grouping by age.
import { STORED } from "../../core/storageKeys";
import type { ClipsView } from "../../commands/clips";
import type { ClipProjectEntry, CutRow, LibraryEntry } from "../../commands/library";
import type { FrameStrip } from "../../core/frames";
import { durationLabel, fileName, monthLabeller, shortLength, stem } from "../../core/format";
import { readJson, writeJson } from "../../core/storage";
import { rowOf } from "../../stores/postRules";
import { displayName as clipName, type KeepClip } from "../Keep/keepClips";
import { plannedAhead, POST_TARGETS, postedTargets, type PostPlanLike, type ViewerItem } from "../../widgets/viewer/viewer";

export type Filter = "All" | "Cuts" | "Clips" | "Stills" | "Posted";

export const FILTERS: { key: Filter; label: string }[] = [
  { key: "All", label: "All" },
  { key: "Cuts", label: "Highlights" },
  { key: "Clips", label: "Clips" },
  { key: "Stills", label: "Stills" },
  { key: "Posted", label: "Posted" },
];

export interface LibraryItem extends ViewerItem {
  /** A short status: posted where, scheduled when, in the folder, or missing. */
  where: string;
  posted: boolean;
  /** The video the item was made from, to open its project with. */
  sourcePath: string | null;
  posterCx: number | null;
  strip: FrameStrip | null;
  stripPath: string | null;
  durationS: number;
  /** The row the Post screen shows this item as; null for stills. */
  postRow: string | null;
}

/** One highlight as `cuts_made` lists it. */
export interface MadeCut extends Pick<CutRow, "fileHash" | "runId" | "sourceFile">, Partial<Omit<CutRow, "fileHash" | "runId" | "sourceFile" | "strip">> {
  name?: string;
  sourceName?: string;
  madeAt?: string;
  cutWrittenMs?: number | null;
  outputDir?: string | null;
  present?: boolean;
  cutSeconds?: number;
  stillCount?: number;
  posterPath?: string | null;
  strip?: FrameStrip | null;
  stripPath?: string | null;
  forgotten?: boolean;
}

/** A clips file as `clips` or `archived_clips` gives it. */
export interface MadeClips extends ClipsView {
  fileHash?: string;
  sources?: string[];
  clips: KeepClip[];
}

const timeOf = (at: string | number | null | undefined) => {
  const t = at === null || at === undefined || at === "" ? NaN : new Date(at).getTime();
  return Number.isNaN(t) ? null : t;
};

/** A highlight's name: "Highlight" when it is only its video's name, "Highlight cut (2)" for a numbered copy. */
export function highlightName(name: string | null | undefined, sourceName: string): string {
  const own = (name ?? "").trim();
  const source = stem(sourceName);
  if (!own || stem(own) === source) return "Highlight";
  if (own.startsWith(`${source} (`) && /^ \(\d+\)$/.test(own.slice(source.length))) return `Highlight cut${own.slice(source.length)}`;
  return own;
}

const shortTarget = (key: string) => (POST_TARGETS.find((t) => t.key === key)?.name ?? key).replace(/^(YouTube|Instagram) /, "");

/** Short weekday, day, short month, then the two-digit hour and minute. */
function scheduled(date: Date): string {
  const day = date.toLocaleDateString("en-AU", { weekday: "short", day: "numeric", month: "short" }).replace(/,/g, "");
  const time = date.toLocaleTimeString("en-AU", { hour: "2-digit", minute: "2-digit" });
  return `${day} ${time}`;
}

/** The status line a post plan gives. */
export function planWhere(plan: PostPlanLike | null | undefined, now: Date = new Date()): string {
  const posted = postedTargets(plan);
  if (posted.length) return `Posted · ${posted.map((p) => shortTarget(p.key)).join(", ")}`;
  const ahead = plannedAhead(plan, now);
  return ahead ? `Scheduled · ${scheduled(ahead)}` : "In folder";
}

const hoursOrMinutes = (s: number) => (s >= 3600 ? durationLabel(s) : shortLength(s));

/** The name a clip project goes by: its entry's file name, else its first source and how many more. */
function clipSourceName(entry: LibraryEntry | undefined, sources: string[] | undefined): string {
  if (entry?.fileName) return entry.fileName;
  const first = sources?.[0];
  if (!first) return "A video";
  const more = (sources?.length ?? 1) - 1;
  return fileName(first) + (more > 0 ? ` +${more}` : "");
}

const ownName = (entry: LibraryEntry | undefined) => (entry && entry.name && entry.name !== entry.fileName ? entry.name : null);

export interface LibrarySources {
  entries: LibraryEntry[];
  cuts: MadeCut[];
  /** The clips of each clip project with made clips (the ones that could be read). */
  projectClips: MadeClips[];
  archived: MadeClips[];
  outputDir: string | null;
  /** A highlight's posting plan by its run, null without one. */
  plans: (runId: number) => PostPlanLike | null;
  now?: Date;
}

// How many highlights or clips files are made into items between looks at the clock.
const STEP = 100;

/**
 * Every made item, newest first, made a step at a time: the generator yields after every
 * STEP highlights or clips files and returns the list. Each item's search text is prepared
 * on the way, so a search over a new list does not stop to make them all at its first key.
 */
function* building({ entries, cuts, projectClips, archived, outputDir, plans, now = new Date() }: LibrarySources): Generator<void, LibraryItem[], void> {
  const byHash = new Map(entries.map((e) => [e.fileHash, e]));
  const playable = (c: MadeCut) => !!c.cutPath && (c.cutSeconds ?? 0) > 0;
  const postable = new Set<number>();
  const newest = new Map<string, { cut: MadeCut; at: number }>();
  for (const c of cuts) {
    if (c.forgotten || !c.present || !playable(c)) continue;
    const at = timeOf(c.madeAt) ?? 0;
    const best = newest.get(c.fileHash);
    if (!best || at > best.at) newest.set(c.fileHash, { cut: c, at });
  }
  for (const { cut } of newest.values()) postable.add(cut.runId);
  yield;

  const timed: { item: LibraryItem; at: number }[] = [];
  const add = (item: LibraryItem) => {
    if (item.forgotten && item.missing) return;
    searchText(item);
    timed.push({ item, at: itemTime(item) ?? -Infinity });
  };
  let done = 0;
  for (const c of cuts) {
    if (++done % STEP === 0) yield;
    const entry = byHash.get(c.fileHash);
    const from = c.sourceName ?? fileName(c.sourceFile ?? "");
    const name = highlightName(c.name, from);
    const sourcePath = c.sourceFile || (entry?.present ? entry.sourceFile : null);
    const common = {
      fileHash: c.fileHash,
      cut: c,
      poster: c.posterPath ?? null,
      posterCx: null,
      missing: !c.present,
      at: c.madeAt ?? null,
      project: ownName(entry),
      from,
      forgotten: c.forgotten === true,
      sourcePath,
      strip: c.strip ?? null,
      stripPath: c.stripPath ?? null,
      durationS: entry?.durationS ?? 0,
    };
    if (playable(c)) {
      const post = plans(c.runId);
      add({
        ...common,
        key: `cut-${c.runId}`,
        kind: "Cut",
        name,
        video: c.cutPath ?? null,
        version: c.cutWrittenMs ?? null,
        reveal: c.cutPath ?? null,
        post,
        length: hoursOrMinutes(c.cutSeconds ?? 0),
        where: c.present ? planWhere(post, now) : "File missing",
        posted: postedTargets(post).length > 0,
        canPost: postable.has(c.runId),
        postRow: rowOf({ kind: "cut", fileHash: c.fileHash, runId: c.runId }),
      });
    }
    const stills = c.stillCount ?? 0;
    if (stills > 0)
      add({
        ...common,
        key: `stills-${c.runId}`,
        kind: "Stills",
        name: `${name}, ${stills} stills`,
        video: null,
        version: c.cutWrittenMs ?? null,
        reveal: c.posterPath || outputDir,
        post: null,
        length: String(stills),
        where: c.present ? "In folder" : "File missing",
        posted: false,
        canPost: false,
        postRow: null,
      });
  }

  const listed = new Set<string>();
  const addClips = (file: MadeClips, forgotten: boolean) => {
    const hash = file.fileHash ?? "";
    const entry = forgotten ? undefined : byHash.get(hash);
    const from = clipSourceName(entry, file.sources);
    for (const clip of file.clips ?? []) {
      const path = clip.saved?.path;
      if (!path || listed.has(path)) continue;
      listed.add(path);
      const post = (clip.post as PostPlanLike | null | undefined) ?? null;
      add({
        key: `clip-${path}`,
        kind: "Clip",
        name: clipName(clip),
        fileHash: hash,
        cut: null,
        video: path,
        version: timeOf(clip.saved?.at),
        poster: clip.poster?.path ?? null,
        posterCx: typeof clip.poster?.cx === "number" ? clip.poster.cx : null,
        missing: false,
        reveal: path,
        post,
        length: shortLength(Math.max(0, clip.endS - clip.startS)),
        at: clip.saved?.at ?? null,
        project: forgotten ? null : ownName(entry),
        from,
        forgotten,
        canPost: !forgotten && clip.kept === true,
        where: planWhere(post, now),
        posted: postedTargets(post).length > 0,
        sourcePath: entry?.present ? entry.sourceFile : (file.sources?.[0] ?? null),
        strip: entry?.strip ?? null,
        stripPath: entry?.stripPath ?? null,
        durationS: entry?.durationS ?? 0,
        postRow: rowOf({ kind: "clip", fileHash: hash, startS: clip.startS, endS: clip.endS }),
      });
    }
  };
  for (const file of projectClips) {
    if (++done % STEP === 0) yield;
    addClips(file, false);
  }
  for (const file of archived) {
    if (++done % STEP === 0) yield;
    addClips(file, true);
  }
  yield;
  // Each item's time read once, not at every comparison of the sort.
  return timed.sort((a, b) => b.at - a.at || 0).map((t) => t.item);
}

/** Every made item, newest first. */
export function buildItems(sources: LibrarySources): LibraryItem[] {
  const steps = building(sources);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

// The longest the page is kept from drawing and taking keys while a list is built.
const SLICE_MS = 8;
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The same list as `buildItems`, built in slices of a few milliseconds with the page given its
 * turn between them, so a large library never holds up typing or scrolling while it is built.
 * Null once `live` says the list is no longer wanted.
 */
export async function buildItemsInSlices(sources: LibrarySources, live: () => boolean): Promise<LibraryItem[] | null> {
  const steps = building(sources);
  let until = performance.now() + SLICE_MS;
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    if (performance.now() < until) continue;
    await nextTask();
    if (!live()) return null;
    until = performance.now() + SLICE_MS;
  }
}

/** The clip projects whose clips must be read: those with made clips. */
export const withMadeClips = (projects: ClipProjectEntry[]) => projects.filter((p) => p.saved > 0);

const inFilter: Record<Filter, (i: LibraryItem) => boolean> = {
  All: () => true,
  Cuts: (i) => i.kind === "Cut",
  Clips: (i) => i.kind === "Clip",
  Stills: (i) => i.kind === "Stills",
  Posted: (i) => i.posted,
};

export type Counts = Record<Filter, number>;

const KIND_FILTER = { Cut: "Cuts", Clip: "Clips", Stills: "Stills" } as const satisfies Record<LibraryItem["kind"], Filter>;

export function countsOf(items: LibraryItem[]): Counts {
  const counts: Counts = { All: items.length, Cuts: 0, Clips: 0, Stills: 0, Posted: 0 };
  for (const item of items) {
    counts[KIND_FILTER[item.kind]]++;
    if (item.posted) counts.Posted++;
  }
  return counts;
}

// Each item's searched text, lowered once for as long as the item lives (a load makes new ones).
const searchTexts = new WeakMap<LibraryItem, string>();
function searchText(item: LibraryItem): string {
  let text = searchTexts.get(item);
  if (text === undefined) {
    text = [item.name, item.from, item.project ?? ""].join("\n").toLowerCase();
    searchTexts.set(item, text);
  }
  return text;
}

// Each item's time in milliseconds (null when it has none), read once for as long as it lives.
const itemTimes = new WeakMap<LibraryItem, number | null>();
function itemTime(item: LibraryItem): number | null {
  let time = itemTimes.get(item);
  if (time === undefined) {
    time = timeOf(item.at);
    itemTimes.set(item, time);
  }
  return time;
}

/** The items a filter and a search leave, in order. */
export function shownItems(items: LibraryItem[], filter: Filter, search: string): LibraryItem[] {
  const needle = search.trim().toLowerCase();
  return items.filter((i) => inFilter[filter](i) && (!needle || searchText(i).includes(needle)));
}

/**
 * shownItems that remembers its last answer: a search that only grew (a key typed) over the
 * same items and filter looks through what the last one left rather than through everything,
 * and gives the last answer itself when the key dropped nothing.
 */
export function narrowingSearch(): typeof shownItems {
  let last: { items: LibraryItem[]; filter: Filter; needle: string; shown: LibraryItem[] } | null = null;
  return (items, filter, search) => {
    const needle = search.trim().toLowerCase();
    let shown: LibraryItem[];
    if (last && last.items === items && last.filter === filter && needle.includes(last.needle)) {
      const left = needle === last.needle ? last.shown : last.shown.filter((i) => searchText(i).includes(needle));
      // The same list when the key dropped nothing, so what is drawn from it is not made again.
      shown = left.length === last.shown.length ? last.shown : left;
    } else {
      shown = shownItems(items, filter, needle);
    }
    last = { items, filter, needle, shown };
    return shown;
  };
}

/** Shown items under their age headings, in order. */
export function groupByAge(items: LibraryItem[], now: Date = new Date()): { heading: string; items: LibraryItem[] }[] {
  const groups: { heading: string; items: LibraryItem[] }[] = [];
  const labelOf = monthLabeller(now);
  for (const item of items) {
    const heading = labelOf(itemTime(item));
    const last = groups[groups.length - 1];
    if (last?.heading === heading) last.items.push(item);
    else groups.push({ heading, items: [item] });
  }
  return groups;
}

/** What shows when nothing is shown. */
export function emptyText(filter: Filter, search: string, total: number): string {
  if (search.trim()) return "Nothing matches";
  if (!total) return "Nothing made yet";
  const perFilter: Partial<Record<Filter, string>> = {
    Cuts: "No highlights yet",
    Clips: "No clips made yet",
    Stills: "No stills yet",
    Posted: "Nothing posted yet",
  };
  return perFilter[filter] ?? "Nothing matches";
}

export const COUNTS_KEY = STORED.libraryCounts.key;

/** The counts stored by the last load, when all five are numbers. */
export function storedCounts(): Counts | null {
  const value = readJson(COUNTS_KEY) as Record<string, unknown> | null;
  if (!value || typeof value !== "object") return null;
  return FILTERS.every((f) => typeof value[f.key] === "number" && Number.isFinite(value[f.key])) ? (value as Counts) : null;
}

export const storeCounts = (counts: Counts) => writeJson(COUNTS_KEY, counts);

/** The last two parts of a folder's path. */
export function folderTail(path: string): string {
  const parts = path.split(/[\\/]+/).filter(Boolean);
  return parts.slice(-2).join("/");
}

/** A tile's tooltip: the project, where it came from and how long ago. */
export function tileTitle(item: LibraryItem, ago: string): string {
  return `${item.project ? `${item.project} · ` : ""}from ${item.from} · ${ago}`;
}

/** A tile's line: its length and status. */
export const tileLine = (item: LibraryItem) => `${item.length}${item.kind === "Stills" ? " stills" : ""} · ${item.where}`;

/** A tile's outer size in pixels: its picture and the two lines of text under it. */
export interface TileBox {
  width: number;
  height: number;
}
export type TileBoxes = Record<LibraryItem["kind"], TileBox>;

// What the tiles' classes make of a 16-pixel rem: the picture's width and shape, then a
// 6-pixel gap, a 20-pixel name line, a 6-pixel gap and a 16-pixel status line.
const TEXT_UNDER = 48;
export const TILE_BOXES: TileBoxes = {
  Cut: { width: 256, height: (256 * 9) / 16 + TEXT_UNDER },
  Clip: { width: 144, height: (144 * 16) / 9 + TEXT_UNDER },
  Stills: { width: 256, height: (256 * 2) / 3 + TEXT_UNDER },
};
/** The space between tiles, across and down. */
export const TILE_GAP = 20;
/** An age heading's line, the space under it, and the space above every heading but the first. */
export const HEADING_LINE = 16;
export const HEADING_GAP = 12;
export const GROUP_GAP = 24;

export type LibraryRow =
  | { key: string; height: number; heading: string; items?: undefined }
  | { key: string; height: number; items: LibraryItem[]; heading?: undefined };

/**
 * The grouped items as the rows the screen draws: each age heading, then its items in lines
 * as wide as `width` holds (wrapping as the page would), each row as high as it is drawn.
 */
export function libraryRows(groups: { heading: string; items: LibraryItem[] }[], width: number, boxes: TileBoxes = TILE_BOXES): LibraryRow[] {
  const rows: LibraryRow[] = [];
  groups.forEach((group, g) => {
    rows.push({ key: `h:${group.heading}`, heading: group.heading, height: (g ? GROUP_GAP : 0) + HEADING_LINE + HEADING_GAP });
    let line: LibraryItem[] = [];
    let used = 0;
    let tallest = 0;
    const close = (last: boolean) => rows.push({ key: `l:${line[0].key}`, items: line, height: tallest + (last ? 0 : TILE_GAP) });
    for (const item of group.items) {
      const box = boxes[item.kind];
      if (line.length && used + TILE_GAP + box.width > width) {
        close(false);
        line = [];
        used = 0;
        tallest = 0;
      }
      used += (line.length ? TILE_GAP : 0) + box.width;
      tallest = Math.max(tallest, box.height);
      line.push(item);
    }
    if (line.length) close(true);
  });
  return rows;
}
