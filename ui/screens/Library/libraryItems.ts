// Everything made, across projects, as the library's items: highlights, sets of stills and
// made clips, each with its name and a status line, built in slices so the page stays quick.
import type { ClipsView } from "../../commands/clips";
import type { ClipProjectEntry, CutRow, LibraryEntry } from "../../commands/library";
import type { FrameStrip } from "../../core/frames";
import { durationLabel, fileName, shortLength, stem } from "../../core/format";
import { rowOf } from "../../stores/postRules";
import { displayName as clipName } from "../../stores/foundClips";
import { plannedAhead, POST_TARGETS, postedTargets, type PostPlanLike, type ViewerItem } from "../../widgets/viewer/viewer";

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
export type MadeClips = ClipsView;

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
        // Shown in the folder of the run that made them; the output folder set now only for a run that named none.
        reveal: c.posterPath || c.outputDir || outputDir,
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

// Each item's searched text, lowered once for as long as the item lives (a load makes new ones).
const searchTexts = new WeakMap<LibraryItem, string>();
export function searchText(item: LibraryItem): string {
  let text = searchTexts.get(item);
  if (text === undefined) {
    text = [item.name, item.from, item.project ?? ""].join("\n").toLowerCase();
    searchTexts.set(item, text);
  }
  return text;
}

// Each item's time in milliseconds (null when it has none), read once for as long as it lives.
const itemTimes = new WeakMap<LibraryItem, number | null>();
export function itemTime(item: LibraryItem): number | null {
  let time = itemTimes.get(item);
  if (time === undefined) {
    time = timeOf(item.at);
    itemTimes.set(item, time);
  }
  return time;
}
