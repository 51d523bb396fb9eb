// The start button of Set up, with what blocks it or the hint, and the credits it would need.
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { CREDIT_NOTE, creditEstimate, creditShortfall, creditTitle, HINT, startLabel } from "./setUp";
import type { SetUpProject } from "./useSetUpProject";

export interface StartRowProps {
  project: SetUpProject;
  answers: ProjectAnswers;
  clipCount: number;
  highlightExists: boolean;
  onStart: () => void;
}

export function StartRow({ project, answers, clipCount, highlightExists, onStart }: StartRowProps) {
  const { reason, viaPass, durationS, creditsLeft } = project;
  const estimate = viaPass ? creditEstimate(durationS, answers) : 0;
  return (
    <>
      <div className="flex flex-wrap items-center gap-4">
        <button
          type="button"
          data-testid="setup-start"
          disabled={reason !== null}
          onClick={onStart}
          title={estimate > 0 && !reason ? creditTitle(estimate, creditsLeft) : undefined}
          className="rounded-full bg-accent px-6 py-3 font-semibold text-white disabled:opacity-40"
        >
          {startLabel(answers, clipCount, highlightExists)}
          {estimate > 0 && !reason && <span className="ml-2 font-mono text-xs">{estimate}</span>}
        </button>
        <p data-testid="setup-hint" className="text-sm opacity-70">
          {reason ?? HINT}
        </p>
      </div>
      {estimate > 0 && creditsLeft !== null && creditsLeft < estimate && (
        <p data-testid="setup-credits" title={CREDIT_NOTE}>
          {creditShortfall(estimate, creditsLeft)}
        </p>
      )}
    </>
  );
}
