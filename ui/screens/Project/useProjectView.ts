// One open project as its faces see it: the video's answers and counts, where its run is,
// its media, and what follows the project while it is open (the clip style, a reload after
// a run made something, the seen marks).
import { useCallback, useEffect, useRef } from "react";
import { useStore } from "../../core/hooks";
import { writeText } from "../../core/storage";
import { madeOpenedKey } from "../../stores/projectAnswers";
import { useOpenProject } from "../../stores/useOpenProject";
import { useMediaPreparation } from "../../widgets/media/hooks";
import { clipsHere, type KeepTab } from "./projectView";

export function useProjectView() {
  const { stores, places, timeline: open, fileHash, paths, answers } = useOpenProject();
  const timeline = open!;
  const run = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  const library = useStore(stores.library);
  const settings = useStore(stores.settings);
  // Keep's tab is the video's: a look at another screen or video and back comes back to it.
  const keepTab: KeepTab = useStore(stores.pages)[fileHash]?.keepTab ?? "clips";
  const setKeepTab = useCallback((tab: KeepTab) => stores.pages.change(fileHash, { keepTab: tab }), [stores.pages, fileHash]);
  const entry = library.entries?.find((e) => e.fileHash === fileHash);
  const stillCount = typeof entry?.stillCount === "number" ? entry.stillCount : 0;
  const runHere = run.job?.fileHash === fileHash;
  const runningHere = runHere && run.running;
  const hasRun = timeline.runId !== null && timeline.runId !== undefined;
  const facts = {
    answers,
    found: places.counts.found,
    kept: places.counts.kept,
    clipJobHere: clipJob?.running === true && clipJob.fileHash === fileHash,
    hasRun,
    stillCount,
    runningHere,
  };
  const here = clipsHere(facts);
  const media = useMediaPreparation(fileHash, paths, places.face !== "setup");

  // The clip style follows the open project.
  useEffect(() => {
    stores.clipStyle.setOpenProject(fileHash);
    return () => stores.clipStyle.setOpenProject(null);
  }, [fileHash]);

  // After a run made something for this video, read the project again.
  const handled = useRef(run.finished.find((f) => f.fileHash === fileHash)?.id ?? 0);
  const newest = run.finished.find((f) => f.fileHash === fileHash)?.id ?? 0;
  useEffect(() => {
    if (newest > handled.current) {
      handled.current = newest;
      void stores.places.reloadProject();
    }
  }, [newest, stores.places]);

  // Seen marks.
  const face = places.face;
  const failedHere = runHere && !!run.error;
  useEffect(() => {
    if (face === "results") writeText(madeOpenedKey(fileHash), "1");
    if ((face === "results" || ((face === "clips" || face === "timeline") && !here)) && !runningHere && !failedHere) stores.run.markSeen(fileHash);
  }, [face, here, runningHere, failedHere, fileHash, stores.run, run.finished]);

  useEffect(() => {
    document.documentElement.scrollTop = 0;
  }, [face, runningHere]);

  return { stores, places, run, clipJob, settings, timeline, fileHash, answers, keepTab, setKeepTab, runHere, runningHere, hasRun, facts, here, paths, media, face };
}

export type ProjectViewState = ReturnType<typeof useProjectView>;
