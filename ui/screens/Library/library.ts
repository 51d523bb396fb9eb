// The library's rules over its items (libraryItems.ts builds them): filters, counts, search,
// grouping by age, and the tiles' rows.
import { STORED } from "../../core/storageKeys";
import { monthLabeller } from "../../core/format";
import { readJson, writeJson } from "../../core/storage";
import { itemTime, searchText, type LibraryItem } from "./libraryItems";

export type Filter = "All" | "Cuts" | "Clips" | "Stills" | "Posted";

export const FILTERS: { key: Filter; label: string }[] = [
  { key: "All", label: "All" },
  { key: "Cuts", label: "Highlights" },
  { key: "Clips", label: "Clips" },
  { key: "Stills", label: "Stills" },
  { key: "Posted", label: "Posted" },
];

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
