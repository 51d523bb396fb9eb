// The rules of opening a project: which face it shows first, the counts of its clips,
// the home's text for a failed opening, and the name of a reel.
import { failureKind } from "../commands/call";
import type { ClipsView } from "../commands/clips";
import * as libraryCommands from "../commands/library";
import { errorText, fileName, stem } from "../core/format";
import { readText } from "../core/storage";
import type { ClipJob } from "./clipJobs";
import { madeOpenedKey } from "./projectAnswers";
import type { RunControllerState } from "./runController";

export type Face = "setup" | "clips" | "timeline" | "results" | "publish";
/** The steps of a project in the bar. */
export type StepKey = "setup" | "keep" | "made" | "post";

export interface Counts {
  found: number;
  kept: number;
  made: number;
  posted: number;
}

export const NO_COUNTS: Counts = { found: 0, kept: 0, made: 0, posted: 0 };

interface ClipLike {
  kept?: unknown;
  saved?: unknown;
  post?: { posted?: unknown } | null;
}

export function countsOf(list: ClipLike[] | null | undefined): Counts {
  const clips = Array.isArray(list) ? list : [];
  return {
    found: clips.length,
    kept: clips.filter((c) => !!c.kept).length,
    made: clips.filter((c) => !!c.saved).length,
    posted: clips.filter((c) => {
      const posted = c.post?.posted;
      return !!posted && typeof posted === "object" && Object.keys(posted).length > 0;
    }).length,
  };
}

export const madeOpenedBefore = (fileHash: string) => readText(madeOpenedKey(fileHash)) === "1";

/** Whether the timeline's run picked any moment. */
export const hasSelectedRun = (timeline: { runId: number | null; segments: readonly Pick<libraryCommands.Timeline["segments"][number], "selected">[] } | null | undefined) =>
  !!timeline && timeline.runId !== null && timeline.segments.some((s) => s.selected);

/** What opening a video reads first: the face it opens on, its clips' counts, its timeline (null when that failed) and the first source its clips file names. */
/**
 * The run whose highlight a video's results show: the run read, or, when it wrote none and no
 * run was chosen, the newest that wrote one (a later run of stills alone leaves the highlight
 * on it). Null when there is none.
 */
export function highlightRunOf(results: { runId: number | null; cutPath?: string | null; cutRunId?: number | null }, chosen: number | null = null): number | null {
  return chosen === null && !results.cutPath && results.cutRunId != null ? results.cutRunId : results.runId;
}

/** The run whose stills a video's results list: a run asked for none leaves them on the newest that made some. */
export function stillsRunOf(results: { runId: number | null; stillsRunId?: number | null }): number | null {
  return results.stillsRunId ?? results.runId;
}

export interface FirstLook {
  face: Face;
  counts: Counts;
  timeline: libraryCommands.Timeline | null;
  clipSource: string | null;
}

/** Which face a video opens on, with the counts of its clips and what was read to decide. */
export async function faceFor(
  fileHash: string,
  busy: { clipJob: ClipJob | null; run: RunControllerState },
  readClips: (fileHash: string) => Promise<ClipsView | null>,
): Promise<FirstLook> {
  const [timeline, clips] = await Promise.all([libraryCommands.timeline(fileHash).catch(() => null), readClips(fileHash).catch(() => null)]);
  const counts = countsOf(clips?.clips);
  const sources = clips?.sources;
  const clipSource = Array.isArray(sources) && typeof sources[0] === "string" && sources[0] ? sources[0] : null;
  const look = (face: Face): FirstLook => ({ face, counts, timeline, clipSource });
  const clipJobHere = busy.clipJob?.running === true && busy.clipJob.fileHash === fileHash;
  const runHere = busy.run.running && busy.run.job?.fileHash === fileHash;
  if (clipJobHere || runHere || counts.found > 0) return look("clips");
  if (hasSelectedRun(timeline)) return look(madeOpenedBefore(fileHash) ? "results" : "clips");
  return look("setup");
}

export function openingErrorText(failure: unknown): string {
  const text = errorText(failure);
  if (failureKind(failure) === "unreadable") {
    console.warn(text);
    return "Tovu couldn't open that video. It may be damaged, or still copying — try it again once it's whole.";
  }
  return "Tovu couldn't open that. " + text;
}

export function reelName(clips: { name?: string; path?: string }[]): string {
  if (!clips.length) return "Reel";
  const first = stem(clips[0].name || fileName(clips[0].path ?? ""));
  return clips.length > 1 ? `${first} +${clips.length - 1}` : first;
}
