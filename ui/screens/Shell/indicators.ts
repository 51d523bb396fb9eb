// The bar's lines for work going on for another video than the open one.
import { fileName, timecode } from "../../core/format";
import { preparationLabel, stepsOf } from "../../stores/progressModel";
import type { PostingState } from "../../stores/postingQueue";
import { shortName } from "../../stores/postRules";
import type { RunControllerState } from "../../stores/runController";

const percentOf = (fraction: number) => Math.round(Math.min(1, Math.max(0, fraction)) * 100);

/** The bar's line for a run of another video, or null. */
export function runIndicator(run: RunControllerState, openHash: string | null): { text: string; percent: number } | null {
  if (!run.running || !run.job || run.job.fileHash === openHash) return null;
  const percent = percentOf(stepsOf(run.progress, 0, 0).overall);
  const stage = run.progress?.stage ?? "starting";
  return { text: `${stage} ${percent}% ${timecode(run.elapsedS)} · ${fileName(run.job.sourcePath)}`, percent };
}

/** The bar's line for previews being prepared for another video, or null. */
export function preparationIndicator(run: RunControllerState, openHash: string | null): { text: string; percent: number } | null {
  if (run.running || !run.preparing || run.preparing.fileHash === openHash) return null;
  const label = preparationLabel(run.prepareProgress?.stage);
  const fraction = run.prepareProgress?.fraction;
  const hasFraction = typeof fraction === "number";
  let text = "Getting ready";
  if (label) text += ` · ${label}`;
  if (hasFraction) text += ` ${percentOf(fraction)}%`;
  text += ` ${timecode(run.prepareElapsedS)} · ${fileName(run.preparing.sourcePath)}`;
  return { text, percent: hasFraction ? percentOf(fraction) : 0 };
}

/** The bar's posting indicator: the task going out (else the first waiting) and how far it is. */
export function postingIndicator(posting: PostingState): {
  text: string;
  percent: number | null;
  count: number;
  fileHash: string;
  sourcePath: string;
} | null {
  const { tasks } = posting;
  const task = tasks.find((t) => t.state === "posting") ?? tasks[0];
  if (!task) return null;
  const percent = task.state === "posting" && typeof task.fraction === "number" ? percentOf(task.fraction) : null;
  let text = `Posting ${tasks.length} to ${shortName(task.platform)}`;
  if (task.processing) text += ", getting it ready";
  else if (percent !== null) text += `, ${percent}%`;
  text += ". Open Post.";
  return { text, percent, count: tasks.length, fileHash: task.target.fileHash, sourcePath: task.sourcePath };
}
