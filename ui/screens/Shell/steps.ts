// The open project's steps in the bar: which exist, which can be pressed, which are done.
import { fileName } from "../../core/format";
import type { ClipJob } from "../../stores/clipJobs";
import type { PlacesState } from "../../stores/places";
import type { ProjectAnswers, ProjectAnswersStore } from "../../stores/projectAnswers";
import { cleanName } from "../../stores/projectNames";
import { hasSelectedRun, madeOpenedBefore, type Counts, type Face, type StepKey } from "../../stores/projectRules";
import type { RunControllerState } from "../../stores/runController";
import type { SettingsView } from "../../stores/settings";
import { makesClips } from "../../stores/vocabulary";

export type { StepKey } from "../../stores/projectRules";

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
  /** The run controller's job for this video is running: Made is where it is followed and stopped. */
  runningHere: boolean;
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
    f.counts.made > 0 || f.counts.kept > 0 || (!asksClips && f.counts.found === 0) || f.face === "results" || f.madeOpened || f.runningHere;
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

export interface ShellProject {
  /** The project's own name, or its file name when it has none. */
  name: string;
  fileName: string;
  steps: Step[];
  at: StepKey | null;
  fileHash: string;
}

export interface HeaderFacts {
  places: PlacesState;
  settings: SettingsView | null;
  run: RunControllerState;
  clipJob: ClipJob | null;
  /** The name the library lists the open video under, if any. */
  listedName: string | undefined;
  /** Whether a highlight has been posted anywhere; none counts without it. */
  highlightPosted?: (runId: number) => boolean;
  /** The videos' answers, which decide whether Post is a step; without them it follows the work done. */
  answers?: ProjectAnswersStore;
}

/** What the bar shows of the open project: its name and steps; null with none open. */
export function projectHeader({ places, settings, run, clipJob, listedName, highlightPosted, answers }: HeaderFacts): ShellProject | null {
  const { project, info, counts, selectedRunId, face, nameOverrides, reelClips } = places;
  if (!project) return null;
  const hash = project.fileHash;
  const file = info?.name ?? fileName(project.sourceFile ?? "");
  const jobHere = run.job?.fileHash === hash;
  const steps = projectSteps({
    answers: answers?.of(hash, settings) ?? null,
    counts,
    clipJobHere: clipJob?.running === true && clipJob.fileHash === hash,
    madeWork: selectedRunId !== null || (jobHere && (run.running || run.error !== null)),
    runningHere: jobHere && run.running,
    hasRun: project.runId !== null && project.runId !== undefined,
    highlightSelected: hasSelectedRun(project),
    highlightPosted: project.runId !== null && project.runId !== undefined && (highlightPosted?.(project.runId) ?? false),
    face,
    madeOpened: madeOpenedBefore(hash),
  });
  const custom = nameOverrides[hash] ?? listedName ?? (reelClips && typeof info?.name === "string" ? info.name : null);
  return { name: cleanName(custom ?? "") || file, fileName: file, steps, at: stepOfFace(face), fileHash: hash };
}
