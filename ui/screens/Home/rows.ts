// The projects home's rows: one per video of the library or clip project, their summary
// line, status badge, search and the sentence a delete leaves.
import type { ClipProjectEntry, DeleteReport, LibraryEntry } from "../../commands/library";
import { fileName, sizeLabel, timecode } from "../../core/format";
import { fileNameHolds, timeKey } from "../../stores/library";
import { displayName } from "../../stores/projectNames";

export interface Row {
  readonly fileHash: string;
  readonly name: string;
  readonly fileName: string;
  readonly path: string | null;
  readonly entry: LibraryEntry | null;
  readonly project: ClipProjectEntry | null;
  /** When it was last seen or made, as `timeKey` gives it: rows are ordered by it. */
  readonly when: number | null;
  /**
   * Its own search text (its file name lowered where that changes it, its name where the file
   * name does not hold it) and the rest while nothing works on it (summary and badge, one
   * string for all the rows that say the same), made on the first search and kept with the row.
   */
  ownKey: string | undefined;
  quietKey: string | undefined;
}

/** How long the row's video is, as its entry or else its clip project knows it. */
export const rowDuration = (row: Row): number => row.entry?.durationS ?? row.project?.durationS ?? 0;

export type Tone = "quiet" | "alarm" | "fresh";

export interface Badge {
  text: string;
  tone: Tone;
  title?: string;
}

/** What is busy with which video right now. */
export interface Activity {
  running: string | null;
  finding: string | null;
  preparing: string | null;
}

export const MISSING_TITLE = "Tovu can't find this video where it was. Plug in its drive, or open it again from where it is now.";

function projectName(project: ClipProjectEntry): string {
  const first = project.sources[0];
  if (!first) return "A video";
  const more = project.sources.length - 1;
  return fileName(first) + (more > 0 ? ` +${more}` : "");
}

const later = (a: number | null, b: number | null) => (a !== null && b !== null ? Math.max(a, b) : (a ?? b));

/**
 * The row of a library entry: what it shows is read from the entry when asked, so that a library
 * of thousands keeps no copies of it, only the row's own search texts once made.
 */
class EntryRow implements Row {
  ownKey: string | undefined = undefined;
  quietKey: string | undefined = undefined;
  constructor(
    readonly entry: LibraryEntry,
    readonly project: ClipProjectEntry | null,
  ) {}
  get fileHash() {
    return this.entry.fileHash;
  }
  get name() {
    return displayName(this.entry.name, this.entry.fileName);
  }
  get fileName() {
    return this.entry.fileName;
  }
  get path() {
    return this.entry.present ? this.entry.sourceFile : null;
  }
  get when() {
    return later(this.entry.seen, this.project ? timeKey(this.project.madeAt) : null);
  }
}

// The rows last made (a page-wide cache no other screen reads): each entry's row is made again
// only when its entry or clip project is another, found through a map made for the moment
// rather than one kept beside every row of a large library.
let lastRows: Row[] = [];

export function buildRows(entries: LibraryEntry[], projects: ClipProjectEntry[]): Row[] {
  const shown = projects.filter((p) => !p.hidden);
  const byHash = new Map(shown.map((p) => [p.fileHash, p]));
  const listed = new Set<string>();
  const made = new Map<LibraryEntry, Row>();
  for (const row of lastRows) if (row.entry) made.set(row.entry, row);
  const rows: Row[] = entries.map((entry) => {
    const project = byHash.get(entry.fileHash) ?? null;
    if (project) listed.add(entry.fileHash);
    const before = made.get(entry);
    return before && before.project === project ? before : new EntryRow(entry, project);
  });
  lastRows = rows;
  for (const project of shown) {
    if (listed.has(project.fileHash)) continue;
    const name = projectName(project);
    rows.push({
      fileHash: project.fileHash,
      name,
      fileName: project.sources[0] ? fileName(project.sources[0]) : name,
      path: null,
      entry: null,
      project,
      when: timeKey(project.madeAt),
      ownKey: undefined,
      quietKey: undefined,
    });
  }
  return rows.sort((a, b) => {
    const x = a.when;
    const y = b.when;
    return x === y ? 0 : x === null ? 1 : y === null ? -1 : x < y ? 1 : -1;
  });
}

export function rowSummary(row: Row): string {
  const parts: string[] = [];
  const { entry, project } = row;
  // The highlight is the newest that has one: a later run of stills alone hides none.
  if (entry && (entry.madeCut || entry.cutSeconds > 0)) parts.push(entry.cutSeconds > 0 ? `${timecode(entry.cutSeconds)} highlight` : "A highlight");
  if (entry && entry.stillCount > 0) parts.push(`${entry.stillCount} stills`);
  if (project && project.saved > 0) parts.push(`${project.saved} ${project.saved === 1 ? "clip" : "clips"}`);
  return parts.length ? parts.join(" · ") : "Nothing yet";
}

export function rowBadge(row: Row, activity: Activity): Badge {
  const { entry, project, fileHash } = row;
  const found = project?.found ?? 0;
  const kept = project?.kept ?? 0;
  const saved = project?.saved ?? 0;
  const posted = project?.posted ?? 0;
  if (activity.running === fileHash) return { text: "Working", tone: "quiet" };
  if (activity.finding === fileHash) return { text: "Finding clips", tone: "quiet" };
  if (activity.preparing === fileHash) return { text: "Getting ready", tone: "quiet" };
  if (entry && !entry.present) return { text: "File missing", tone: "alarm", title: MISSING_TITLE };
  if (found > 0 && kept === 0 && saved === 0) return { text: "Ready to review", tone: "fresh" };
  if (kept - saved > 0) return { text: `${kept - saved} kept to make`, tone: "fresh" };
  if (saved > 0 && posted >= saved) return { text: "All posted", tone: "quiet" };
  if (posted > 0) return { text: `${posted} of ${saved} posted`, tone: "quiet" };
  if (saved > 0 || entry?.madeCut || (entry?.stillCount ?? 0) > 0) return { text: "Made", tone: "quiet" };
  if ((entry?.runCount ?? 0) > 0) return { text: "Moments found", tone: "fresh" };
  return { text: "Not started", tone: "quiet" };
}

const NOTHING_BUSY: Activity = { running: null, finding: null, preparing: null };

// A row's own searched text, lowered: its file name where lowering changes it (the file name as
// it stands is searched beside it, so that it is not kept twice) and its name unless the file
// name holds it.
function ownKey(row: Row): string {
  const raw = row.fileName || "";
  const file = raw.toLowerCase();
  const name = (row.name || "").toLowerCase();
  return [file === raw ? "" : file, file.includes(name) ? "" : name].filter(Boolean).join("\n");
}

// The rest of a row's searched text, lowered: its summary and badge.
const restKey = (row: Row, activity: Activity) => `${rowSummary(row)}\n${rowBadge(row, activity).text}`.toLowerCase();

/**
 * A search over rows, their texts lowered once: the rows whose name, file name, summary or
 * badge holds the search text. The texts of rows while nothing works on them are made once for
 * as long as the rows live, so that a new index (another shelf, a job starting) shares them;
 * only the few rows something works on have texts of the index's own.
 */
export function searchIndex(rows: Row[], activity: Activity): (search: string) => Row[] {
  const busy = [activity.running, activity.finding, activity.preparing];
  const same = new Map<string, string>();
  const shared = (text: string) => same.get(text) ?? (same.set(text, text), text);
  const busyRests = new Map<Row, string>();
  for (const row of rows) {
    row.ownKey ??= ownKey(row);
    if (busy.includes(row.fileHash)) busyRests.set(row, restKey(row, activity));
    else row.quietKey ??= shared(restKey(row, NOTHING_BUSY));
  }
  const fileHolds = (row: Row, needle: string) => (row.entry ? fileNameHolds(row.entry, needle) : (row.fileName || "").includes(needle));
  const restOf = busyRests.size ? (row: Row) => busyRests.get(row) ?? row.quietKey! : (row: Row) => row.quietKey!;
  return (search) => {
    const needle = search.trim().toLowerCase();
    if (!needle) return rows;
    // A needle is one line, so no match runs across two parts of a row's text.
    return rows.filter((row) => fileHolds(row, needle) || row.ownKey!.includes(needle) || restOf(row).includes(needle));
  };
}

export const searchRows = (rows: Row[], search: string, activity: Activity): Row[] => searchIndex(rows, activity)(search);

/** What the home says while older projects are still being read: what it shows may change. */
export const arrivingText = (read: number): string =>
  `Still reading your projects: ${read.toLocaleString("en")} so far. Search, shelves and counts take in the rest as it comes.`;

const files = (n: number) => `${n} file${n === 1 ? "" : "s"}`;

export function deleteMessage(name: string, trashMade: boolean, report: DeleteReport): string {
  const parts = [`Deleted “${name}”.`];
  if (trashMade) {
    if (report.movedFiles > 0) parts.push(`${files(report.movedFiles)} (${sizeLabel(report.movedBytes)}) moved to the Trash.`);
    if (report.trashNote) parts.push(report.trashNote);
    else if (report.leftFiles > 0)
      parts.push(`${files(report.leftFiles)} ${report.leftFiles === 1 ? "was" : "were"} left where ${report.leftFiles === 1 ? "it is" : "they are"}.`);
    else if (report.movedFiles === 0) parts.push("There was nothing it had made to move.");
  }
  if (report.copiesKept) parts.push("Tovu was busy, so its working copies were kept; Temporary files in Settings clears them.");
  return parts.join(" ");
}
