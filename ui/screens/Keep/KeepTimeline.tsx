// The whole video under Keep's list: a block per clip with its decision, and the make button.
import { timecode } from "../../core/format";
import { Collapsing } from "../../widgets/review/panels";
import { clipKey, type Decision } from "../../widgets/review/review";
import type { Peaks } from "../../widgets/progress/progress";
import { WholeVideoTimeline } from "../../widgets/review/WholeVideoTimeline";
import { displayName, timelineNote, type KeepClip } from "./keepClips";
import type { MakeButton } from "./making";

export interface KeepTimelineProps {
  away: boolean;
  lengthS: number;
  peaks: Peaks | null;
  waiting: boolean;
  clips: KeepClip[];
  decisions: Decision[];
  /** The index of the shown clip in the file's list. */
  index: number;
  show: (index: number) => void;
  footer: MakeButton | null;
  onMade: () => void;
  onMake: () => void;
}

export function KeepTimeline(p: KeepTimelineProps) {
  const { footer } = p;
  return (
    <Collapsing away={p.away}>
      <div className="px-10 pb-2">
        <WholeVideoTimeline
          lengthS={p.lengthS}
          peaks={p.peaks}
          waiting={p.waiting}
          note={timelineNote(p.decisions)}
          blocks={p.clips.map((c, i) => ({
            key: `${clipKey(c)}:${i}`,
            start: c.startS,
            end: c.endS,
            decision: p.decisions[i],
            on: i === p.index,
            title: `${displayName(c)}, at ${timecode(c.startS)}`,
            select: () => p.show(i),
          }))}
          make={footer && { label: footer.label, sub: footer.sub, title: footer.title, disabled: footer.disabled, run: footer.goes === "made" ? p.onMade : p.onMake }}
        />
      </div>
    </Collapsing>
  );
}
