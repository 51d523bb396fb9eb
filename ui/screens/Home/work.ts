// The lines above the grid: the highlight just made, and the work going on.
import { fileName } from "../../core/format";
import { preparationLabel, remainingWords, stepsOf } from "../../stores/progressModel";
import type { FinishedRun, RunControllerState } from "../../stores/runController";
import type { Row } from "./rows";

export interface JustMade {
  run: FinishedRun;
  name: string;
}

/** The newest finished run not seen, not dismissed and whose video was not deleted here. */
export function justMade(state: Pick<RunControllerState, "finished" | "dismissedThrough">, rows: Row[], deleted: Set<string>): JustMade | null {
  const run = state.finished
    .filter((f) => !f.seen && f.id > state.dismissedThrough && !deleted.has(f.fileHash))
    .reduce<FinishedRun | null>((best, f) => (!best || f.id > best.id ? f : best), null);
  if (!run) return null;
  return { run, name: rows.find((r) => r.fileHash === run.fileHash)?.name ?? run.name };
}

export interface WorkCard {
  fileHash: string;
  path: string;
  heading: string;
  line: string;
  name: string;
  fraction: number;
  waits: string | null;
}

const percent = (f: number) => `${Math.round(Math.min(1, Math.max(0, f)) * 100)}%`;

export function workCard(state: RunControllerState, rows: Row[], waiting: number): WorkCard | null {
  const job = state.job;
  const listed = job && state.running ? rows.find((r) => r.fileHash === job.fileHash) : undefined;
  if (job && listed) {
    const view = stepsOf(state.progress, state.elapsedS, state.firstStep ?? 0);
    const live = view.steps.find((s) => s.state === "live")?.name ?? "starting";
    const remaining = remainingWords(view.remainingS);
    return {
      fileHash: job.fileHash,
      path: job.sourcePath,
      heading: "Working on this now",
      line: `${live} · ${percent(view.overall)}${remaining ? ` · ${remaining}` : ""}`,
      name: listed.name,
      fraction: view.overall,
      waits: null,
    };
  }
  const preparing = state.preparing;
  if (!preparing) return null;
  const fraction = typeof state.prepareProgress?.fraction === "number" ? state.prepareProgress.fraction : 0;
  return {
    fileHash: preparing.fileHash,
    path: preparing.sourcePath,
    heading: "Getting this ready",
    line: `${preparationLabel(state.prepareProgress?.stage) ?? "starting"} ${percent(fraction)}`,
    name: fileName(preparing.sourcePath),
    fraction,
    waits: waiting > 0 ? `${waiting} more ${waiting === 1 ? "waits" : "wait"} behind it.` : null,
  };
}
