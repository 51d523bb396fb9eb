// One open project: the face the user is at (Set up, Keep, Made, Post), Keep's tabs, and
// the run's progress wherever a result is still being made.
import { Fragment, useEffect, useRef, useState } from "react";
import { useStore } from "../../core/hooks";
import { stepTransition } from "../../core/motion";
import { writeText } from "../../core/storage";
import { madeOpenedKey } from "../../stores/projectAnswers";
import { useAnswers } from "../../stores/useAnswers";
import { clipStyleStore } from "../../stores/clipStyle";
import { postingQueue } from "../../stores/postingQueue";
import { remainingWords, stepsOf } from "../../stores/progressModel";
import { hasSelectedRun } from "../../stores/projectRules";
import { useAppStores } from "../../stores/appStores";
import { Arrange } from "../Arrange/Arrange";
import { HighlightEditor } from "../Highlight/HighlightEditor";
import { Keep } from "../Keep/Keep";
import { Made } from "../Made/Made";
import { Post } from "../Post/Post";
import { projectHeader } from "../Shell/steps";
import { FACES } from "./faces";
import { MakingHighlightPanel, WorkProgressPanel, capitalised } from "../../widgets/progress/panels";
import { clipsHere, keepScreen, keepTabs, madeScreen, runHints, runStripNote, shownTab, tabLine, TAB_NAMES, MAKING, type KeepTab } from "./projectView";
import { useMediaPreparation } from "../../widgets/media/hooks";

export function Project() {
  const { project, reloadKey } = useStore(useAppStores().places);
  return <Fragment key={`${project?.fileHash}:${reloadKey}`}>{project ? <ProjectView /> : null}</Fragment>;
}

function ProjectView() {
  const stores = useAppStores();
  const places = useStore(stores.places);
  const run = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  const library = useStore(stores.library);
  const settings = useStore(stores.settings);
  const timeline = places.project!;
  const fileHash = timeline.fileHash;
  const answers = useAnswers(fileHash);
  const [keepTab, setKeepTab] = useState<KeepTab>("clips");
  const [rearranging, setRearranging] = useState(false);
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
  const paths = places.reelClips?.length ? places.reelClips.map((c) => c.path) : [places.info?.path || timeline.sourceFile || ""].filter(Boolean);
  const media = useMediaPreparation(fileHash, paths, places.face !== "setup");

  // The clip style follows the open project.
  useEffect(() => {
    clipStyleStore.setOpenProject(fileHash);
    return () => clipStyleStore.setOpenProject(null);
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

  const progressPanel = () => {
    const view = stepsOf(run.progress, run.elapsedS, run.firstStep ?? 0);
    const remaining = remainingWords(view.remainingS);
    const stage = run.progress?.stage;
    return (
      <WorkProgressPanel
        fraction={run.progress ? view.overall : null}
        steps={view.steps.map((s) => ({ label: s.name, state: s.state }))}
        note={remaining ? `${capitalised(remaining)}.` : null}
        found={[answers && answers.stills > 0 ? "The highlight and stills" : "The highlight"]}
        onCancel={() => void stores.run.cancel()}
        strip={{
          durationS: timeline.durationS,
          peaks: media?.peaks?.map((p) => p ?? 0) ?? null,
          hints: runHints(stage) ? run.maybe ?? [] : [],
          note: runStripNote(stage, run.maybe),
          making: true,
        }}
      />
    );
  };

  const keep = () => {
    const tabs = keepTabs(facts);
    const tab = shownTab(tabs, keepTab);
    const which = keepScreen(tab, here, runningHere && !run.error);
    const only = tabs.length === 1 ? tabLine(tab, facts) : null;
    return (
      <div data-face="keep">
        {tabs.length > 1 && (
          <div role="tablist" aria-label="What Keep is about" className="flex gap-6 border-b border-line px-10">
            {tabs.map((t) => {
              const line = tabLine(t, facts);
              return (
                <button key={t} type="button" role="tab" data-tab={t} aria-selected={t === tab} onClick={() => stepTransition(() => setKeepTab(t))} className="py-3 text-left">
                  <span className="block font-semibold">{TAB_NAMES[t]}</span>
                  {line && <span className="block text-xs opacity-70">{line === MAKING ? <Making /> : line}</span>}
                </button>
              );
            })}
          </div>
        )}
        {only && (
          <p data-testid="keep-line" className="px-10 pt-4 text-sm opacity-70">
            {only === MAKING ? <Making /> : only}
          </p>
        )}
        {which === "progress" ? (
          progressPanel()
        ) : which === "clips" ? (
          <Keep face="clips" />
        ) : (
          <HighlightEditor key={`${fileHash}:${which}`} mode={which === "stills" ? "stills" : "cut"} paths={paths} onClips={tabs.includes("clips") ? () => setKeepTab("clips") : undefined} />
        )}
      </div>
    );
  };

  const made = () => {
    const which = madeScreen(runHere, run.running, run.error);
    if (which === "progress") return progressPanel();
    if (which === "made")
      return (
        <Made
          fileHash={fileHash}
          runId={places.selectedRunId}
          hasCut={hasRun || hasSelectedRun(timeline) || run.finished.some((f) => f.fileHash === fileHash)}
          project={projectHeader({ places, settings, run, clipJob, listedName: stores.library.nameOf(fileHash) })?.name ?? null}
          onKeep={() => {
            setKeepTab("cut");
            stores.places.showFace(places.lastKeepFace);
          }}
          onSetup={() => stores.places.showFace("setup")}
          onPost={(row) => {
            if (row) postingQueue.handRow(fileHash, row);
            stores.places.showFace("publish");
          }}
        />
      );
    return (
      <MakingHighlightPanel
        progress={run.progress}
        firstStep={run.firstStep}
        error={run.error}
        log={run.log}
        elapsedS={run.elapsedS}
        sinceProgressS={run.sinceProgressS}
        running={run.running}
        draft={run.draft}
        draftAt={run.draftAt}
        onCancel={() => void stores.run.cancel()}
        onBack={() => {
          stores.run.reset();
          stores.places.showFace("clips");
        }}
        onReset={() => {
          stores.run.reset();
          stores.places.showFace("setup");
        }}
      />
    );
  };

  const screen = FACES[face]({
    setUp: {
      highlightExists: hasRun || hasSelectedRun(timeline),
      onStarted: () => stores.places.showFace("clips"),
      onRearrange: (places.reelClips?.length ?? 0) > 1 ? () => setRearranging((r) => !r) : undefined,
    },
    arrangeInline: rearranging && places.reelClips ? <Arrange inline onDone={() => setRearranging(false)} /> : null,
    keep,
    made,
    post: () => (
      <Post
        fileHash={fileHash}
        sourcePaths={paths}
        onClips={() => {
          setKeepTab("clips");
          stores.places.showFace(places.lastKeepFace);
        }}
        onHighlight={
          hasRun || hasSelectedRun(timeline) || !keepTabs(facts).includes("cut")
            ? undefined
            : () => {
                setKeepTab("cut");
                stores.places.showFace(places.lastKeepFace);
              }
        }
      />
    ),
  });
  return <div data-project={fileHash}>{screen}</div>;
}

function Making() {
  return (
    <span aria-label="Making…">
      Making<span className="animate-pulse">…</span>
    </span>
  );
}
