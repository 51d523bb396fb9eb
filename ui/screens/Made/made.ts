// The rules of the Made screen: the tiles of what was made, their names and posting
// status, the notes above the grid, the folder to show, and the rating card's words,
// colours, reasons and chained saves.
import type { Results } from "../../commands/library";
import { isVideoPath } from "../../core/files";
import type { FrameStrip } from "../../core/frames";
import { fileName, stem, timecode } from "../../core/format";
import { displayName, type FoundClip } from "../../stores/foundClips";
import {
  keptStills,
  plannedAhead,
  plannedTime,
  POST_TARGETS,
  postedTargets,
  type PostPlanLike,
  type ViewerItem,
} from "../../widgets/viewer/viewer";
import { CLIP_SHAPES, SHAPE, shapeRatio } from "../../core/contract";
import { highlightRunOf, stillsRunOf } from "../../stores/projectRules";

/** What `results` answers that this screen reads. */
export type MadeResults = Pick<Results, "runId" | "cutPath" | "outputDir" | "askedSeconds" | "choseSeconds" | "stills" | "stillsAsked" | "stillsRunId" | "cutRunId">;

/** One row of `cuts_made`. */
export interface MadeCutRow {
  runId: number;
  fileHash: string;
  name: string;
  sourceName: string;
  sourceFile?: string;
  madeAt: string;
  cutPath: string | null;
  cutSeconds: number;
  cutWrittenMs: number | null;
  stillCount: number;
  posterPath: string | null;
  outputDir: string | null;
  present: boolean;
  forgotten?: boolean;
  strip?: FrameStrip | null;
  [key: string]: unknown;
}

export interface MadeTile extends ViewerItem {
  where: string;
  live: boolean;
  posted: boolean;
  /** Where the poster is centred across, 0..1. */
  cx: number;
  aspect: number;
  meta: string;
  /** The current run's highlight: it can take a new name and be edited. */
  current: boolean;
}

// ---- names and status ----

const bare = (name: string) => (isVideoPath(name) ? stem(name) : name);

/** A highlight's name as shown: "Highlight" for the video's own name, "Highlight cut (n)" for its numbered copies. */
export function highlightName(name: string | null | undefined, sourceName: string | null | undefined): string {
  const own = bare((name ?? "").trim());
  const source = bare((sourceName ?? "").trim());
  if (!own || own === source) return "Highlight";
  const numbered = own.startsWith(`${source} (`) ? /^ \((\d+)\)$/.exec(own.slice(source.length)) : null;
  return numbered ? `Highlight cut (${numbered[1]})` : own;
}

export interface PostingStatus {
  where: string;
  live: boolean;
  posted: boolean;
}

const shortTargetName = (key: string) => (POST_TARGETS.find((t) => t.key === key)?.name ?? key).replace(/^(YouTube|Instagram) /, "");

/** Posted, scheduled, or in its folder. */
export function postingStatus(plan: PostPlanLike | null | undefined, now: Date = new Date()): PostingStatus {
  const posted = postedTargets(plan);
  if (posted.length) return { where: `Posted · ${posted.map((p) => shortTargetName(p.key)).join(", ")}`, live: true, posted: true };
  const planned = plannedAhead(plan, now);
  if (planned) return { where: `Scheduled · ${plannedTime(planned)}`, live: true, posted: false };
  return { where: "In folder", live: false, posted: false };
}

const MISSING: PostingStatus = { where: "File missing", live: false, posted: false };

// ---- shapes ----

const SHAPE_ASPECTS: [string, number][] = CLIP_SHAPES.map((shape) => [shape, shapeRatio(shape) as number]);

/** The first shape whose ratio lies within 0.03 of the aspect, or null. */
export function shapeTag(aspect: number | null | undefined): string | null {
  if (!aspect || !Number.isFinite(aspect)) return null;
  return SHAPE_ASPECTS.find(([, ratio]) => Math.abs(ratio - aspect) <= 0.03)?.[0] ?? null;
}

/** The aspect clips are made in for a clip style's shape. */
export const clipAspect = (shape: string) => SHAPE_ASPECTS.find(([name]) => name === shape)?.[1] ?? 16 / 9;

const shapeName = (shape: string) => (shape === SHAPE.source ? "As shot" : shape);

// ---- tiles ----

export interface TileFacts {
  fileHash: string;
  /** The saved clips of the video. */
  clips: FoundClip[];
  /** This video's highlight rows, newest first. */
  rows: MadeCutRow[];
  results: MadeResults | null;
  /** The clip style's shape in force. */
  shape: string;
  project: string | null;
  now?: Date;
  /** A highlight's posting plan by its run, null without one. */
  planOf: (runId: number) => PostPlanLike | null;
}

/** The rows of `cuts_made` for this video that are not forgotten, newest first. */
export function rowsFor(rows: MadeCutRow[] | null | undefined, fileHash: string): MadeCutRow[] {
  return (Array.isArray(rows) ? rows : [])
    .filter((r) => r.fileHash === fileHash && !r.forgotten)
    .sort((a, b) => (a.madeAt < b.madeAt ? 1 : a.madeAt > b.madeAt ? -1 : 0));
}

const timeOf = (at: string | null | undefined) => {
  const ms = at ? Date.parse(at) : NaN;
  return Number.isNaN(ms) ? null : ms;
};

/** Every tile of the grid: the made clips, then per run its highlight and its stills. */
export function madeTiles(f: TileFacts): MadeTile[] {
  const now = f.now ?? new Date();
  const planOf = f.planOf;
  const tiles: MadeTile[] = [];
  const aspect = clipAspect(f.shape);
  for (const clip of f.clips) {
    if (!clip.saved?.path) continue;
    const length = timecode(clip.endS - clip.startS);
    tiles.push({
      key: `clip:${f.fileHash}:${clip.startS}-${clip.endS}`,
      kind: "Clip",
      name: displayName(clip),
      fileHash: f.fileHash,
      cut: null,
      video: clip.saved.path,
      version: timeOf(clip.saved.at),
      poster: clip.poster?.path ?? null,
      cx: typeof clip.poster?.cx === "number" ? clip.poster.cx : 0.5,
      missing: false,
      reveal: clip.saved.path,
      post: clip.post ?? null,
      length,
      at: clip.saved.at ?? null,
      project: f.project,
      from: fileName(clip.saved.path),
      forgotten: false,
      canPost: !!clip.kept,
      aspect,
      meta: `${shapeName(f.shape)} · ${length}`,
      current: false,
      ...postingStatus(clip.post, now),
    });
  }
  // A run of stills alone leaves the highlight the project has current: the newest that wrote one.
  const currentCut = f.results ? highlightRunOf(f.results) : null;
  const newestPresent = f.rows.find((r) => r.cutPath && r.cutSeconds > 0 && r.present)?.runId ?? null;
  for (const row of f.rows) {
    const cut = { ...row };
    const from = fileName(row.sourceFile ?? row.sourceName ?? "");
    if (row.cutPath && row.cutSeconds > 0) {
      const plan = planOf(row.runId);
      const length = timecode(row.cutSeconds);
      tiles.push({
        key: `cut:${row.runId}`,
        kind: "Cut",
        name: highlightName(row.name, row.sourceName),
        fileHash: f.fileHash,
        cut,
        video: row.cutPath,
        version: row.cutWrittenMs,
        poster: row.posterPath,
        cx: 0.5,
        missing: !row.present,
        reveal: row.cutPath,
        post: plan,
        length,
        at: row.madeAt,
        project: f.project,
        from,
        forgotten: false,
        canPost: row.runId === newestPresent,
        aspect: 16 / 9,
        meta: length,
        current: row.runId === currentCut,
        ...(row.present ? postingStatus(plan, now) : MISSING),
      });
    }
    // The results list the stills of the run that made them: a run asked for none shows an
    // earlier run's, which are that run's tile, not its own.
    const count = f.results && row.runId === stillsRunOf(f.results) ? keptStills(f.results?.stills).length : row.stillCount;
    if (count > 0) {
      const missing = !row.cutPath && !row.present;
      tiles.push({
        key: `stills:${row.runId}`,
        kind: "Stills",
        name: count === 1 ? "1 still" : `${count} stills`,
        fileHash: f.fileHash,
        cut,
        video: null,
        version: row.cutWrittenMs ?? timeOf(row.madeAt),
        poster: row.posterPath,
        cx: 0.5,
        missing,
        reveal: row.posterPath ?? row.outputDir,
        post: null,
        length: String(count),
        at: row.madeAt,
        project: f.project,
        from,
        forgotten: false,
        canPost: false,
        aspect: 3 / 2,
        meta: "Full resolution",
        current: false,
        where: missing ? "File missing" : "In folder",
        live: false,
        posted: false,
      });
    }
  }
  return tiles;
}

/** The tile's line under its picture, before any Rename and Edit. */
export function tileMeta(tile: MadeTile, loadedAspect: number | null): string {
  const tag = tile.kind === "Clip" ? shapeTag(loadedAspect ?? tile.aspect) : null;
  const base = tag ? `${tag} · ${tile.length}` : tile.meta;
  return tile.live || tile.missing ? `${base} · ${tile.where}` : base;
}

// ---- notes and folder ----

/** The note for a highlight that came out well short of the length asked for, or null. */
export function shorterNote(askedS: number | null | undefined, choseS: number | null | undefined): string | null {
  const asked = askedS ?? 0;
  const chose = choseS ?? 0;
  if (!(chose > 0 && asked > 0) || chose > 0.8 * asked || asked - chose < 5) return null;
  return `Shorter than the ${timecode(asked)} asked for. Mark more moments in Keep to lengthen it.`;
}

/** The note for fewer stills than asked, counting the run's own (not swapped in), or null. */
export function stillsNote(stills: readonly Pick<MadeResults["stills"][number], "added">[] | undefined, asked: number | null | undefined): string | null {
  const got = (stills ?? []).filter((s) => !s.added).length;
  return asked && got > 0 && got < asked ? `${got} of ${asked} stills; the rest weren't sharp enough.` : null;
}

/** B-roll shots a made clip went without, as its saved notes tell. */
export function brollNotes(clips: FoundClip[]): string[] {
  const notes: string[] = [];
  for (const clip of clips) {
    const saved = Array.isArray(clip.saved?.notes) ? (clip.saved?.notes as unknown[]) : [];
    const n = saved.filter((note) => typeof note === "string" && /b-?roll/i.test(note)).length;
    if (n > 0) notes.push(`${displayName(clip)}: ${n} B-roll ${n === 1 ? "shot" : "shots"} skipped.`);
  }
  return notes;
}

/** Every note above the grid, in order: of the highlight, from the results of the run that wrote it (`cut`), and of the stills, from those of the run that made them (`stills`). */
export function madeNotes(stills: MadeResults | null, clips: FoundClip[], cut: MadeResults | null = stills): string[] {
  const notes: string[] = [];
  if (cut?.cutPath) {
    const shorter = shorterNote(cut.askedSeconds, cut.choseSeconds);
    if (shorter) notes.push(shorter);
  }
  const fewer = stillsNote(stills?.stills, stills?.stillsAsked);
  if (fewer) notes.push(fewer);
  return [...notes, ...brollNotes(clips)];
}

const parentOf = (path: string) => {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : path;
};

/** The folder "Show in folder" opens: the run's output folder, else that of the first made clip. */
export function folderToShow(results: MadeResults | null, clips: FoundClip[]): string | null {
  if (results?.cutPath && results.outputDir) return results.outputDir;
  const first = clips.find((c) => c.saved?.path)?.saved?.path;
  if (!first) return null;
  const folder = parentOf(first);
  return fileName(folder) === "Clips" ? parentOf(folder) : folder;
}

// ---- rating ----

export const RATING_WORDS: Record<number, string> = {
  1: "Missed most of it",
  2: "A few good ones",
  3: "About half right",
  4: "Mostly right",
  5: "Nailed it",
};

export const RATING_QUESTION = "How did Tovu do?";

export const isGood = (rating: number) => rating >= 4;

export function ratingColour(rating: number): string {
  if (rating >= 4) return "#7ec487";
  if (rating === 3) return "#f2d14b";
  return "#ff8a7a";
}

export const REASONS: { key: string; label: string; good: boolean }[] = [
  { key: "right_length", label: "Right length", good: true },
  { key: "found_good", label: "Found the good bits", good: true },
  { key: "clean_cuts", label: "Starts and ends cleanly", good: true },
  { key: "stills_usable", label: "Stills were usable", good: true },
  { key: "short", label: "Too short", good: false },
  { key: "long", label: "Too long", good: false },
  { key: "missed", label: "Missed the best part", good: false },
  { key: "padded", label: "Included boring bits", good: false },
  { key: "bounds", label: "Moments started or ended badly", good: false },
];

export interface Rating {
  rating: number | null;
  reasons: string[];
}

/** The rating after choosing one, or null when it is the current one. */
export function rated(old: Rating, next: number): Rating | null {
  if (old.rating === next) return null;
  const sameSide = old.rating !== null && isGood(old.rating) === isGood(next);
  return { rating: next, reasons: sameSide ? old.reasons : [] };
}

export const toggledReason = (old: Rating, key: string): Rating => ({
  ...old,
  reasons: old.reasons.includes(key) ? old.reasons.filter((r) => r !== key) : [...old.reasons, key],
});

/** The rating an arrow key moves to, within 1..5. */
export const steppedRating = (rating: number | null, direction: -1 | 1) => Math.min(5, Math.max(1, (rating ?? (direction > 0 ? 0 : 6)) + direction));

