// The pages Keep shows while this video's clips are being made or found, with the clips on
// the whole-video strip.
import type { ClipJob } from "../../stores/clipJobs";
import { FindProgressPage, WorkProgressPanel } from "../../widgets/progress/panels";
import type { Peaks } from "../../widgets/progress/progress";
import type { FoundClip } from "../../stores/foundClips";
import { saveCeiling, saveChips } from "./making";

interface PageProps {
  job: ClipJob;
  clips: FoundClip[];
  lengthS: number;
  peaks: Peaks | null;
  onShow: () => void;
  onCancel: () => void;
}

const spanOf = (c: FoundClip) => ({ startS: c.startS, endS: c.endS });

export function SavePage({ job, clips, lengthS, peaks, waiting, onShow, onCancel }: PageProps & { waiting: string[] }) {
  const ranks = job.ranks;
  return (
    <WorkProgressPanel
      fraction={job.fraction}
      ceiling={saveCeiling(job.message)}
      steps={saveChips(ranks.length, job.message, waiting)}
      onCancel={onCancel}
      onShow={onShow}
      showLabel={ranks.length === 1 ? "Back to the clips" : "Show the clips as they're made"}
      strip={{
        durationS: lengthS,
        peaks,
        moments: ranks.map((r) => clips[r - 1]).filter(Boolean).map(spanOf),
        note: ranks.length === 1 ? "Tovu is making the clip" : `Tovu is making ${ranks.length} clips`,
        making: true,
      }}
    />
  );
}

export function FindPage({ job, clips, lengthS, peaks, onShow, onCancel }: PageProps) {
  return <FindProgressPage job={job} strip={{ durationS: lengthS, peaks, moments: clips.map(spanOf) }} onShow={onShow} onCancel={onCancel} />;
}
