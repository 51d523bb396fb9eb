// The whole video at the bottom of a review: its loudness as bars, the clips as blocks,
// a press or a drag to add a moment, the right button to scrub, and the make button.
// The bars and the blocks are drawn by layers of their own that draw again only when what
// they show changes, not on each pointer move of a drag or a scrub.
import { memo, useCallback, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { shortLength } from "../../core/format";
import type { Peaks } from "../progress/progress";
import type { Decision } from "./review";
import { litBars, pointerTime, pressAdds, RANGE_MOVE_PX, timelineBars } from "./review";

export interface TimelineBlock {
  key: string;
  start: number;
  end: number;
  decision: Decision;
  title: string;
  select: () => void;
}

export interface MakeButtonView {
  label: string;
  sub: string | null;
  /** The sub-line's own title, when it says more than the button's. */
  subTitle?: string | null;
  run: () => void;
  disabled: boolean;
  title: string | null;
}

export interface WholeVideoTimelineProps {
  lengthS: number;
  /** Passed as the media gives them, so that the bars are worked out only when they change. */
  peaks: Peaks | null;
  /** Given again only when a block changes: moving the focus changes `chosen` alone. */
  blocks: TimelineBlock[];
  /** The key of the block in focus, ringed. */
  chosen: string | null;
  note: string;
  make?: MakeButtonView | null;
  add?: (time: number) => void;
  addRange?: (start: number, end: number) => void;
  scrub?: (time: number) => void;
  scrubAt?: number | null;
  waiting?: boolean;
}

interface Drag {
  startX: number;
  startS: number;
  endS: number;
  ranged: boolean;
}

const pct = (v: number) => `${Math.max(0, Math.min(100, v * 100))}%`;

export function WholeVideoTimeline(p: WholeVideoTimelineProps) {
  const area = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [scrubbing, setScrubbing] = useState(false);
  const waiting = p.waiting ?? !(p.peaks && p.peaks.length);
  const bars = useMemo(() => timelineBars(p.peaks, waiting), [p.peaks, waiting]);
  const keptAt = useMemo(() => p.blocks.flatMap((b) => (b.decision === "kept" ? [b.start, b.end] : [])).join(","), [p.blocks]);
  const lit = useMemo(() => litBars(p.lengthS, p.blocks.filter((b) => b.decision === "kept")), [p.lengthS, keptAt]); // eslint-disable-line react-hooks/exhaustive-deps
  const length = Math.max(1, p.lengthS);
  // The blocks layer calls the select of the blocks given last, whichever render made them.
  const latest = useRef(p.blocks);
  latest.current = p.blocks;
  const select = useCallback((key: string) => latest.current.find((b) => b.key === key)?.select(), []);

  // The bars' box, read once when a press starts: a drag's moves then never wait for the
  // page to be laid out again.
  const pressedBox = useRef<DOMRect | null>(null);
  const timeAt = (x: number) => {
    const box = pressedBox.current ?? area.current?.getBoundingClientRect();
    return box ? pointerTime(x, box.left, box.width, p.lengthS) : 0;
  };

  const down = (e: ReactPointerEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest("[data-block]")) return;
    pressedBox.current = area.current?.getBoundingClientRect() ?? null;
    if (e.button === 2 && p.scrub) {
      setScrubbing(true);
      p.scrub(timeAt(e.clientX));
      e.currentTarget.setPointerCapture?.(e.pointerId);
      return;
    }
    if (e.button !== 0 || !p.add) return;
    const t = timeAt(e.clientX);
    setDrag({ startX: e.clientX, startS: t, endS: t, ranged: false });
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };

  const move = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (scrubbing && p.scrub) p.scrub(timeAt(e.clientX));
    if (!drag) return;
    const t = timeAt(e.clientX);
    const ranged = drag.ranged || (!!p.addRange && Math.abs(e.clientX - drag.startX) >= RANGE_MOVE_PX);
    setDrag({ ...drag, endS: t, ranged });
    if (ranged && p.scrub) p.scrub(t);
  };

  const up = (e: ReactPointerEvent<HTMLDivElement>) => {
    setScrubbing(false);
    const at = timeAt(e.clientX);
    pressedBox.current = null;
    if (!drag) return;
    setDrag(null);
    const added = pressAdds(drag.startS, at, drag.ranged);
    if ("at" in added) p.add?.(added.at);
    else p.addRange?.(added.from, added.to);
  };

  return (
    <div data-widget="whole-video-timeline" className="flex items-end gap-4">
      <div className="min-w-0 flex-1">
        <div className="mb-1 flex justify-between font-mono text-xs opacity-70">
          <span>The whole video</span>
          <span data-testid="timeline-note">{p.note}</span>
        </div>
        <div
          ref={area}
          className="relative h-16 w-full cursor-crosshair select-none overflow-hidden rounded-lg bg-line"
          // Its size is its own: the ring moving or the scrub line following the pointer lays out only this.
          style={{ contain: "strict" }}
          onPointerDown={down}
          onPointerMove={move}
          onPointerUp={up}
          onPointerCancel={() => {
            pressedBox.current = null;
            setDrag(null);
            setScrubbing(false);
          }}
          onContextMenu={(e) => p.scrub && e.preventDefault()}
        >
          <Bars bars={bars} lit={lit} pulse={waiting && !(p.peaks && p.peaks.length)} />
          <Blocks blocks={p.blocks} chosen={p.chosen} length={length} select={select} />
          {drag?.ranged && (
            <span className="pointer-events-none absolute inset-y-0" style={{ background: "rgba(127,127,127,.35)", left: pct(Math.min(drag.startS, drag.endS) / length), width: pct(Math.abs(drag.endS - drag.startS) / length) }}>
              <span className="absolute left-1 top-1 font-mono text-[10px]">{shortLength(Math.abs(drag.endS - drag.startS))}</span>
            </span>
          )}
          {typeof p.scrubAt === "number" && <span data-scrub className="pointer-events-none absolute inset-y-0 w-0.5 bg-ink" style={{ left: pct(p.scrubAt / length) }} />}
        </div>
      </div>
      {p.make && (
        <button
          type="button"
          data-testid="make-button"
          disabled={p.make.disabled}
          title={p.make.title ?? undefined}
          onClick={p.make.run}
          className="shrink-0 rounded-xl bg-accent px-5 py-3 text-left font-semibold text-ground disabled:opacity-40"
        >
          <span className="block">{p.make.label}</span>
          {p.make.sub && (
            <span title={p.make.subTitle ?? undefined} className="block font-mono text-xs font-normal opacity-80">
              {p.make.sub}
            </span>
          )}
        </button>
      )}
    </div>
  );
}

// The bars and blocks are faded by the alpha of their colours, never by opacity: each element
// with an opacity of its own is a layer of its own to paint and composite on every frame, and
// a long recording has hundreds of them.
const FAINT_INK = "rgb(var(--ink-rgb) / 0.25)";

const Bars = memo(function Bars({ bars, lit, pulse }: { bars: number[]; lit: boolean[]; pulse: boolean }) {
  return (
    <div className={`absolute inset-0 flex items-end gap-px px-px ${pulse ? "animate-pulse" : ""}`}>
      {bars.map((h, z) => (
        <span key={z} className="flex-1 rounded-t-sm" style={{ height: pct(h), background: lit[z] ? "var(--accent)" : FAINT_INK }} />
      ))}
    </div>
  );
});

/** Blocks given again with the same places, decisions and titles. */
const sameBlockList = (a: readonly TimelineBlock[], b: readonly TimelineBlock[]) =>
  a === b ||
  (a.length === b.length &&
    a.every((x, i) => {
      const y = b[i];
      return x.key === y.key && x.start === y.start && x.end === y.end && x.decision === y.decision && x.title === y.title;
    }));

/** Blocks in a group: each group is laid out and painted apart from the others, so moving the ring redraws two groups at most. */
const GROUP = 24;

interface GroupProps {
  blocks: readonly TimelineBlock[];
  from: number;
  /** The key of the block in focus when it is in this group, else null. */
  chosen: string | null;
  length: number;
  select: (key: string) => void;
}

// The blocks' layer: given the same blocks again (by their contents), it keeps the list it had,
// so that each group draws again only when its own blocks or the ring in it change.
function Blocks({ blocks, chosen, length, select }: Omit<GroupProps, "from">) {
  const steady = useRef(blocks);
  if (!sameBlockList(steady.current, blocks)) steady.current = blocks;
  const list = steady.current;
  const at = chosen === null ? -1 : list.findIndex((b) => b.key === chosen);
  const groups = [];
  for (let from = 0; from < list.length; from += GROUP) {
    const ringed = at >= from && at < from + GROUP ? chosen : null;
    groups.push(<BlockGroup key={from} blocks={list} from={from} chosen={ringed} length={length} select={select} />);
  }
  return <>{groups}</>;
}

const BlockGroup = memo(function BlockGroup({ blocks, from, chosen, length, select }: GroupProps) {
  return (
    <div className="pointer-events-none absolute inset-0" style={{ contain: "strict" }}>
      {blocks.slice(from, from + GROUP).map((b) => (
        <Block key={b.key} id={b.key} start={b.start} end={b.end} decision={b.decision} on={b.key === chosen} title={b.title} length={length} select={select} />
      ))}
    </div>
  );
});

// One block; choosing another clip or scene draws again only the two blocks whose ring moves.
const Block = memo(function Block(b: Omit<TimelineBlock, "key" | "select"> & { id: string; on: boolean; length: number; select: (key: string) => void }) {
  return (
    <button
      type="button"
      data-block={b.decision ?? "open"}
      aria-label={b.title}
      title={b.title}
      aria-pressed={b.on}
      onClick={() => b.select(b.id)}
      className={`pointer-events-auto absolute inset-y-2 rounded ${
        b.decision === "kept" ? "border-2 border-accent" : b.decision === "dropped" ? "border border-dashed border-ink/50" : "border-2 border-ink/80"
      } ${b.on ? "ring-2 ring-ink ring-offset-1" : ""}`}
      style={{ left: pct(b.start / b.length), width: `max(14px, ${pct((b.end - b.start) / b.length)})` }}
    />
  );
});
