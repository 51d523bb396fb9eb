// What holds each start of a video's work, in one place: the run controller's word on the
// engine, the clip job, and for Set up another video's previews too.
import { useEffect, useRef } from "react";
import type { ClipJob } from "../stores/clipJobs";
import { engineRefusesYielding, type RunController } from "../stores/runController";
import { blockReason } from "./SetUp/setUp";

/**
 * Whether a highlight of this video is being made: its run, or the engine working for it beside
 * its own clip job (a remake of the highlight, a swap of one of its stills).
 */
export function highlightWorkOn(fileHash: string, run: RunController, clipJob: ClipJob | null): boolean {
  const state = run.get();
  if (state.running && state.job?.fileHash === fileHash) return true;
  return run.worksFor(fileHash) && !(clipJob?.running === true && clipJob.fileHash === fileHash);
}

/**
 * The starts a screen offers: Set up's Start, Keep's makes (and its first highlight), Keep's clip
 * previews, Post's makes, a look for a person picked (and for more of them), the highlight's Make
 * (and a still's Swap), a download from a link (no video's work: any file hash will do), a
 * highlight's rename on Made (its folder moves only while nothing is being made), emptying the
 * temporary files (no video's work either).
 */
export type Start = "setUp" | "keep" | "previews" | "post" | "look" | "highlight" | "link" | "rename" | "clear";

export const BUSY_TITLE = "Tovu is busy";

export interface Hold {
  held: boolean;
  /** What the screen says of it, when it says anything. */
  sentence: string | null;
}

const OFFERED: Hold = { held: false, sentence: null };

export function startHold(start: Start, fileHash: string, run: RunController, clipJob: ClipJob | null): Hold {
  const jobRunning = clipJob?.running === true;
  if (start === "setUp") {
    const state = run.get();
    // Another video's previews count here: a start from Set up would take the engine from them.
    const sentence = blockReason(fileHash, {
      paths: [fileHash],
      fileMissing: false,
      runFileHash: state.job?.fileHash ?? null,
      runRunning: state.running,
      clipJobFileHash: clipJob?.fileHash ?? null,
      clipJobRunning: jobRunning,
      engineBusy: run.busyBesides(fileHash),
      engineHere: run.worksFor(fileHash),
    });
    return sentence ? { held: true, sentence } : OFFERED;
  }
  if (start === "previews") {
    // Previews give way themselves, so the engine refuses them while another job that gives
    // way runs (previews being prepared, of whichever video); one made ahead gives way to them.
    const { preparing, engine } = run.get();
    const held = run.holdsStarts() || jobRunning || preparing !== null || engineRefusesYielding(engine);
    return held ? { held, sentence: null } : OFFERED;
  }
  if (start === "clear") {
    // The engine refuses it while any job runs, one that gives way or in the background too.
    const held = run.engineBusy() || jobRunning || run.get().engine.running;
    return held ? { held, sentence: BUSY_TITLE } : OFFERED;
  }
  if (!run.holdsStarts() && !jobRunning) return OFFERED;
  // The highlight's Make says it in its own words; a look for a person says nothing.
  return { held: true, sentence: start === "look" || start === "highlight" ? null : BUSY_TITLE };
}

/**
 * A start the engine refused as busy (a race with a job that began as it was pressed): its line
 * goes once the start is no longer held, having been held since the refusal. The engine's word
 * that a job runs may come just after the refusal, so a refusal seen while not yet held waits
 * for that word.
 */
export function useRefusalGoes(refused: boolean, held: boolean, letGo: () => void): void {
  const seenHeld = useRef(false);
  useEffect(() => {
    if (!refused) seenHeld.current = false;
    else if (held) seenHeld.current = true;
    else if (seenHeld.current) {
      seenHeld.current = false;
      letGo();
    }
  });
}
