// Made of a project: the run's progress, the made screen, or the panel of a highlight being
// made.
import { hasSelectedRun } from "../../stores/projectRules";
import { MakingHighlightPanel } from "../../widgets/progress/panels";
import { Made } from "../Made/Made";
import { projectHeader } from "../Shell/steps";
import { ProgressFace } from "./ProgressFace";
import { madeScreen } from "./projectView";
import type { ProjectViewState } from "./useProjectView";

export function MadeFace({ p }: { p: ProjectViewState }) {
  const { runHere, run, places, hasRun, timeline, fileHash, settings, clipJob, stores, setKeepTab } = p;
  const which = madeScreen(runHere, run.running, run.error);
  if (which === "progress") return <ProgressFace p={p} />;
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
        onSetup={stores.places.newCut}
        onPost={(row) => {
          if (row) stores.posting.handRow(fileHash, row);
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
}
