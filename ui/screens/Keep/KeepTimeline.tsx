// The whole video under Keep's list: a block per clip with its decision, and the make button.
import { useMemo, useRef } from "react";
import { timecode } from "../../core/format";
import { Collapsing } from "../../widgets/review/panels";
import { clipKey, type Decision } from "../../widgets/review/review";
import type { Peaks } from "../../widgets/progress/progress";
import { WholeVideoTimeline } from "../../widgets/review/WholeVideoTimeline";
import { timelineNote } from "./keepClips";
import { displayName, type FoundClip } from "../../stores/foundClips";
import type { MakeButton } from "./making";

export interface KeepTimelineProps {
  away: boolean;
  lengthS: number;
  peaks: Peaks | null;
  waiting: boolean;
  clips: FoundClip[];
  decisions: Decision[];
  /** The index of the shown clip in the file's list. */
  index: number;
  show: (index: number) => void;
  footer: MakeButton | null;
  onMade: () => void;
  onMake: () => void;
}

const blockKey = (c: FoundClip, i: number) => `${clipKey(c)}:${i}`;

export function KeepTimeline(p: KeepTimelineProps) {
  const { footer, clips, decisions, index } = p;
  // Made again only when the clips or their decisions change; the one shown is `chosen`.
  const show = useRef(p.show);
  show.current = p.show;
  const blocks = useMemo(
    () =>
      clips.map((c, i) => ({
        key: blockKey(c, i),
        start: c.startS,
        end: c.endS,
        decision: decisions[i],
        title: `${displayName(c)}, at ${timecode(c.startS)}`,
        select: () => show.current(i),
      })),
    [clips, decisions],
  );
  const chosen = clips[index] ? blockKey(clips[index], index) : null;
  return (
    <Collapsing away={p.away}>
      <div className="px-10 pb-2">
        <WholeVideoTimeline
          lengthS={p.lengthS}
          peaks={p.peaks}
          waiting={p.waiting}
          note={timelineNote(p.decisions)}
          blocks={blocks}
          chosen={chosen}
          make={footer && { label: footer.label, sub: footer.sub, subTitle: footer.subTitle, title: footer.title, disabled: footer.disabled, run: footer.goes === "made" ? p.onMade : p.onMake }}
        />
      </div>
    </Collapsing>
  );
}
