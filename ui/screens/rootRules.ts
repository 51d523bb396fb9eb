// The rules the application root follows when it opens a project and chooses its face.
import { CommandApi } from "../core/commands";
import { errorText, fileName, stem } from "../core/format";
import { readText } from "../core/storage";
import type { ClipJob } from "../stores/clipJobs";
import { madeOpenedKey, type ProjectAnswers } from "../stores/projectAnswers";
import type { RunControllerState } from "../stores/runController";
import { makesClips } from "../stores/vocabulary";

export type Face = "setup" | "clips" | "timeline" | "results" | "publish";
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

interface TimelineLike {
  runId?: number | null;
  segments?: { selected?: unknown }[] | null;
}

export const hasSelectedRun = (timeline: TimelineLike | null | undefined) =>
  !!timeline && timeline.runId !== null && timeline.runId !== undefined && (timeline.segments ?? []).some((s) => !!s.selected);

/** Which face a video opens on, with the counts of its clips. */
export async function faceFor(
  fileHash: string,
  busy: { clipJob: ClipJob | null; run: RunControllerState },
): Promise<{ face: Face; counts: Counts }> {
  const [timeline, clips] = await Promise.all([
    CommandApi.timeline(fileHash).catch(() => null) as Promise<TimelineLike | null>,
    CommandApi.clips(fileHash).catch(() => null) as Promise<{ clips?: ClipLike[] } | null>,
  ]);
  const counts = countsOf(clips?.clips);
  const clipJobHere = busy.clipJob?.running === true && busy.clipJob.fileHash === fileHash;
  const runHere = busy.run.running && busy.run.job?.fileHash === fileHash;
  if (clipJobHere || runHere || counts.found > 0) return { face: "clips", counts };
  if (hasSelectedRun(timeline)) return { face: madeOpenedBefore(fileHash) ? "results" : "clips", counts };
  return { face: "setup", counts };
}

export function openingErrorText(failure: unknown): string {
  const text = errorText(failure);
  if (text.startsWith("That file could not be read.")) {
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

export interface Step {
  key: StepKey;
  label: string;
  enabled: boolean;
  done: boolean;
}

export interface StepFacts {
  answers: ProjectAnswers | null;
  counts: Counts;
  clipJobHere: boolean;
  /** A run is selected for Made, or the run controller's job for this video runs or failed. */
  madeWork: boolean;
  hasRun: boolean;
  highlightSelected: boolean;
  highlightPosted: boolean;
  face: Face;
  madeOpened: boolean;
}

export function projectSteps(f: StepFacts): Step[] {
  const asksClips = !!f.answers && makesClips(f.answers.make);
  const madeHasContent = f.madeWork || f.highlightSelected;
  const madeDue =
    f.counts.made > 0 || f.counts.kept > 0 || (!asksClips && f.counts.found === 0) || f.face === "results" || f.madeOpened;
  const madeSomething = f.counts.made > 0 || f.highlightSelected;
  const steps: Step[] = [
    { key: "setup", label: "Set up", enabled: true, done: true },
    {
      key: "keep",
      label: "Keep",
      enabled: !!f.answers || f.counts.found > 0 || f.clipJobHere || madeHasContent || f.hasRun,
      done: f.counts.kept > 0 || f.counts.made > 0 || f.highlightSelected,
    },
    { key: "made", label: "Made", enabled: (madeHasContent || f.counts.made > 0) && madeDue, done: madeSomething && madeDue },
  ];
  if (asksClips || f.counts.found > 0 || f.hasRun)
    steps.push({ key: "post", label: "Post", enabled: madeSomething && madeDue, done: f.counts.posted > 0 || f.highlightPosted });
  return steps;
}

export function stepOfFace(face: Face): StepKey {
  if (face === "setup") return "setup";
  if (face === "results") return "made";
  if (face === "publish") return "post";
  return "keep";
}
