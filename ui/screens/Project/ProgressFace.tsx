// The run's progress wherever a project's result is still being made.
import { remainingWords, stepsOf } from "../../stores/progressModel";
import { capitalised, WorkProgressPanel } from "../../widgets/progress/panels";
import { runHints, runStripNote } from "./projectView";
import type { ProjectViewState } from "./useProjectView";

export function ProgressFace({ p }: { p: ProjectViewState }) {
  const { run, answers, stores, timeline, media } = p;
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
        peaks: media?.peaks ?? null,
        hints: runHints(stage) ? run.maybe ?? [] : [],
        note: runStripNote(stage, run.maybe),
        making: true,
      }}
    />
  );
}
