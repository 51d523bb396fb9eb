// The lines above Keep's list: a find or save under way, what the last find found or did not,
// and the errors, each to dismiss.
import type { ClipJob } from "../../stores/clipJobs";
import { FindProgressLine, SavingLine } from "../../widgets/progress/panels";

export interface StatusLinesProps {
  /** This video's clip job, when there is one. */
  job: ClipJob | null;
  finding: boolean;
  saving: boolean;
  shapeAspect: number;
  windowWidth: number;
  noClips: boolean;
  noNew: string | null;
  low: string | null;
  found: string | null;
  /** The find asked for something in words, which Set up can change. */
  askedWords: boolean;
  errors: string[];
  onCancel: () => void;
  onNoNewSeen: () => void;
  onChangeTopic: () => void;
  onDismissJobError: () => void;
  onDismissError: (at: number) => void;
}

const pill = "rounded-full border border-line px-3 py-0.5";

export function KeepStatusLines(p: StatusLinesProps) {
  const { job } = p;
  const jobError = job && !job.running && job.error && !job.cancelled ? job.error : null;
  return (
    <div className="flex flex-col gap-2 px-10">
      {p.finding && job && <FindProgressLine job={job} shapeAspect={p.shapeAspect} windowWidth={p.windowWidth} ghosts={p.noClips} />}
      {p.saving && job && <SavingLine job={job} onCancel={p.onCancel} />}
      {p.noNew && (
        <p data-testid="no-new" className="flex items-center gap-3 text-sm">
          {p.noNew}
          <button type="button" onClick={p.onNoNewSeen} className={pill}>
            OK
          </button>
        </p>
      )}
      {p.low && <p className="text-sm opacity-70">{p.low}</p>}
      {p.found && (
        <p className="flex items-center gap-3 text-sm">
          {p.found}
          {p.askedWords && (
            <button type="button" onClick={p.onChangeTopic} className={pill}>
              Change the topic
            </button>
          )}
        </p>
      )}
      {jobError && (
        <p role="alert" className="flex items-center gap-3 text-sm text-red-500">
          {jobError}
          <button type="button" onClick={p.onDismissJobError} className={pill}>
            Dismiss
          </button>
        </p>
      )}
      {p.errors.map((text, i) => (
        <p key={i} role="alert" className="flex items-center gap-3 text-sm text-red-500">
          {text}
          <button type="button" onClick={() => p.onDismissError(i)} className={pill}>
            Dismiss
          </button>
        </p>
      ))}
    </div>
  );
}
