// The allowed stretch of the video around a clip: its waveform, the clip's range, b-roll
// shots, punch-ins and the playhead, with a handle at each end of the clip.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { timecode } from "../../core/format";
import { sharedPlayhead } from "../../core/layout";
import { dragTo, trackTime, trimBars } from "./words";

export interface TrimTimelineProps {
  lo: number;
  hi: number;
  startS: number;
  endS: number;
  playheadS: number | null;
  /** Shows the clip carousel's shared playhead in place of `playheadS`. */
  live?: boolean;
  punches: number[];
  shots: { atS: number; endS: number; what: string }[];
  /** The peaks from `fromS` (the video's start when left out) at `peaksHz`. */
  media: { peaks: (number | null)[]; peaksHz: number; fromS?: number } | null;
  disabled: boolean;
  onSeek: (s: number) => void;
  onDrag: (range: { startS: number; endS: number }, which: "start" | "end") => void;
  onRelease: (range: { startS: number; endS: number }) => void;
}

/** The carousel's play position while `active`, else null. */
function useSharedPlayhead(active: boolean): number | null {
  const [value, setValue] = useState<number | null>(() => (active ? sharedPlayhead.get() : null));
  useEffect(() => {
    if (!active) return;
    setValue(sharedPlayhead.get());
    return sharedPlayhead.subscribe(setValue);
  }, [active]);
  return active ? value : null;
}

export function TrimTimeline(p: TrimTimelineProps) {
  const live = useSharedPlayhead(p.live === true);
  const playheadS = p.live ? live : p.playheadS;
  const track = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState<"start" | "end" | null>(null);
  const [range, setRange] = useState<{ startS: number; endS: number } | null>(null);
  const span = Math.max(0.1, p.hi - p.lo);
  const at = (s: number) => `${Math.max(0, Math.min(100, ((s - p.lo) / span) * 100))}%`;
  const shown = range ?? { startS: p.startS, endS: p.endS };
  const bars = trimBars(p.media?.peaks, p.media?.peaksHz ?? 0, p.lo, p.hi, p.media?.fromS);
  const timeAt = (x: number) => {
    const box = track.current?.getBoundingClientRect();
    return box ? trackTime(x, box.left, box.width, p.lo, p.hi) : p.lo;
  };

  // The drag under way, and where it would be let go. The timeline is one clip's: taken
  // down mid-drag (the editor moved to another clip, or closed), the drag ends on its own clip.
  const held = useRef<{ startS: number; endS: number } | null>(null);
  const onRelease = useRef(p.onRelease);
  onRelease.current = p.onRelease;
  useEffect(
    () => () => {
      const range = held.current;
      held.current = null;
      if (range) onRelease.current(range);
    },
    [],
  );

  // A handle let go over the track is no press on it: the click the browser fires after the
  // release is passed over. A press that starts on the track clears it.
  const dropped = useRef(false);

  const grab = (which: "start" | "end") => (e: ReactPointerEvent) => {
    if (p.disabled) return;
    e.stopPropagation();
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    setDragging(which);
    setRange({ startS: p.startS, endS: p.endS });
    held.current = { startS: p.startS, endS: p.endS };
  };
  const move = (e: ReactPointerEvent) => {
    if (!dragging || !range) return;
    const next = dragTo(dragging, timeAt(e.clientX), range);
    setRange(next);
    held.current = next;
    p.onDrag(next, dragging);
  };
  const release = () => {
    held.current = null;
    if (dragging) dropped.current = true;
    if (dragging && range) p.onRelease(range);
    setDragging(null);
    setRange(null);
  };

  const handle = (which: "start" | "end", value: number) => (
    <span
      role="slider"
      tabIndex={0}
      aria-label={which === "start" ? "Where the clip starts" : "Where the clip ends"}
      aria-valuemin={p.lo}
      aria-valuemax={p.hi}
      aria-valuenow={value}
      aria-valuetext={timecode(value, 1)}
      aria-disabled={p.disabled}
      onPointerDown={grab(which)}
      className="absolute inset-y-0 z-10 w-3 -translate-x-1/2 cursor-ew-resize rounded bg-accent"
      style={{ left: at(value) }}
    />
  );

  return (
    <div
      ref={track}
      data-widget="trim-timeline"
      className="relative h-20 w-full select-none rounded-lg bg-line"
      onPointerMove={move}
      onPointerUp={release}
      onPointerCancel={release}
      onPointerDown={() => (dropped.current = false)}
      onClick={(e) => {
        if (dropped.current) dropped.current = false;
        else if (!dragging) p.onSeek(timeAt(e.clientX));
      }}
    >
      <div className="absolute inset-0 flex items-center gap-px px-px">
        {bars.map((h, i) => (
          <span key={i} className="flex-1 rounded-sm" style={{ height: `${h}%`, background: "var(--ink)", opacity: 0.3 }} />
        ))}
      </div>
      <span className="pointer-events-none absolute inset-y-0" style={{ background: "var(--accent)", opacity: 0.3, left: at(shown.startS), width: `calc(${at(shown.endS)} - ${at(shown.startS)})` }} />
      {p.shots.map((s, i) => (
        <span key={i} title={`B-roll: ${s.what}`} className="absolute bottom-0 h-1.5 bg-purple-400" style={{ left: at(s.atS), width: `max(1%, calc(${at(s.endS)} - ${at(s.atS)}))` }} />
      ))}
      {p.punches.map((t, i) => (
        <span key={i} data-testid="punch-in" title="A punch-in" className="absolute top-0 h-2 w-0.5 bg-ink" style={{ left: at(t) }} />
      ))}
      {playheadS !== null && playheadS >= p.lo && playheadS <= p.hi && (
        <span data-testid="playhead" className="pointer-events-none absolute inset-y-0 w-0.5 bg-ink" style={{ left: at(playheadS) }} />
      )}
      {handle("start", shown.startS)}
      {handle("end", shown.endS)}
    </div>
  );
}
