// Makes sure a video has its proxy and frame strip: asks `media`, and starts a preparation
// through the run controller when nothing else holds the engine.
import * as mediaCommands from "../../commands/media";
import type { MediaView } from "../../commands/media";
import type { ClipJobStore } from "../../stores/clipJobs";
import type { PreviewFailures } from "../../stores/previewFailures";
import { engineRefusesYielding, type PrepareOutcome, type RunController } from "../../stores/runController";

export const BUSY_RETRY_MS = 3000;
export const PREPARING_POLL_MS = 800;
const MAX_MESSAGE = 180;

/**
 * The failure a preparation's outcome leaves, or null when it leaves none: an empty
 * detail, a job that gave way ("yielded"), one that was cancelled, or one refused because
 * the engine was busy.
 */
export function preparationFailure(outcome: Pick<PrepareOutcome, "ok" | "detail" | "refused">): string | null {
  if (outcome.ok || outcome.refused === "busy") return null;
  const detail = (outcome.detail ?? "").trim();
  if (!detail || detail === "yielded" || detail === "cancelled") return null;
  const lines = detail.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  return (lines[lines.length - 1] ?? "").slice(0, MAX_MESSAGE);
}

export interface PreparationDeps {
  run: RunController;
  clipJobs: Pick<ClipJobStore, "isRunning">;
  media?: (fileHash: string) => Promise<MediaView>;
  failures: PreviewFailures;
  /** Notes a failure for a problem report. */
  report: (text: string) => void;
}

/**
 * Follows one video until its previews are ready; gives each answer of `media` to
 * `onAnswer`. A preparation that gave way or was cancelled is tried again once the engine
 * is free; one that failed is not. Returns the function that stops it.
 */
export function followPreparation(
  fileHash: string,
  paths: string[],
  deps: PreparationDeps,
  onAnswer: (answer: MediaView | null) => void,
): () => void {
  const media = deps.media ?? mediaCommands.media;
  const { failures, report } = deps;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const wait = (ms: number) =>
    new Promise<void>((resolve) => {
      timer = setTimeout(resolve, ms);
    });
  const ask = async () => {
    const answer = await media(fileHash).catch(() => null);
    if (!stopped) onAnswer(answer);
    return answer;
  };

  const loop = async () => {
    while (!stopped) {
      const answer = await ask();
      if (stopped || answer?.ready || !paths.length) return;
      const s = deps.run.get();
      const here = s.preparing?.fileHash === fileHash;
      // A preparation gives way itself: the engine refuses it while any job runs but one made ahead.
      const busy = deps.run.busyBesides(fileHash) || deps.clipJobs.isRunning() || engineRefusesYielding(s.engine);
      if (here) {
        await wait(answer?.strip ? BUSY_RETRY_MS : PREPARING_POLL_MS);
        continue;
      }
      if (busy) {
        await wait(BUSY_RETRY_MS);
        continue;
      }
      const outcome = await deps.run.prepare(paths, fileHash);
      if (stopped) return;
      if (outcome.ok) {
        failures.setFailure(fileHash, null);
        await ask();
        return;
      }
      const message = preparationFailure(outcome);
      if (message !== null) {
        failures.setFailure(fileHash, message);
        report("preview: " + message);
        return;
      }
      await wait(BUSY_RETRY_MS);
    }
  };
  void loop();
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
  };
}
