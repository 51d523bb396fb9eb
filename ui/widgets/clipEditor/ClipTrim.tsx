// The clip editor's trim area: the trim timeline over the reach of the clip, its times,
// the 5-second steps, Reset and, in the side panel, where the music plays.
import { useMemo, useRef, useState } from "react";
import { shortLength, timecode } from "../../core/format";
import { sharedPlayhead } from "../../core/layout";
import type { ClipStyle } from "../../stores/clipStyle";
import { readWords } from "../editor/words";
import { TrimTimeline } from "../editor/TrimTimeline";
import { usedShots, type Range } from "../timing";
import { readSound } from "../music";
import type { ClipChange } from "./editorProps";
import { dragShows, earlierStart, fitted, laterEnd, musicBar, punchMarks, showsReset, type EditorClip } from "./clipEditor";

export interface ClipTrimProps {
  clip: EditorClip;
  lo: number;
  hi: number;
  cuts: Range[];
  style: ClipStyle;
  aspect: number;
  media: { peaks: (number | null)[] | null; peaksHz: number; fromS?: number } | null;
  editable: boolean;
  /** In the side panel: plays through the clip carousel and shows its playhead. */
  live: boolean;
  onEdit: (change: ClipChange) => Promise<void>;
  onDrag?: (range: { startS: number; endS: number }, which: "start" | "end") => void;
  onRelease?: () => void;
  onPlayFrom?: (t: number) => void;
}

/** One edge moved on the clip as it is stored when the change goes out; null when it goes no further. */
const movedEdge = (clip: { startS: number; endS: number }, to: number | null, edge: "startS" | "endS") =>
  to === null ? null : { startS: clip.startS, endS: clip.endS, [edge]: to };

export function ClipTrim(p: ClipTrimProps) {
  const { clip } = p;
  const [playhead, setPlayhead] = useState<number | null>(null);
  const [range, setRange] = useState<{ startS: number; endS: number } | null>(null);
  // The handle being dragged, for its release.
  const dragged = useRef<"start" | "end" | null>(null);
  const shown = range ?? { startS: clip.startS, endS: clip.endS };
  const words = useMemo(() => readWords(clip.words), [clip.words]);
  const punches = useMemo(
    () => punchMarks(words, clip.startS, clip.endS, p.cuts, p.style.punchIns === true, fitted(String(p.style.frame), p.aspect)),
    [words, clip.startS, clip.endS, p.cuts, p.style.punchIns, p.style.frame, p.aspect],
  );
  const shots = p.style.broll ? usedShots(clip.broll, 0) : [];
  const earlier = earlierStart(clip.startS, p.lo, p.editable);
  const later = laterEnd(clip.endS, p.hi, p.editable);
  const music = musicBar(readSound(clip.music), clip.startS, clip.endS, p.cuts);
  const span = Math.max(0.1, p.hi - p.lo);
  const at = (s: number) => `${Math.max(0, Math.min(100, ((s - p.lo) / span) * 100))}%`;

  const seek = (t: number) => {
    if (p.live) sharedPlayhead.play(t);
    else {
      setPlayhead(t);
      p.onPlayFrom?.(t);
    }
  };

  return (
    <div data-testid="clip-trim" className="flex flex-col gap-2" title={p.live ? "Drag the ends to trim the clip." : undefined}>
      <TrimTimeline
        lo={p.lo}
        hi={p.hi}
        startS={clip.startS}
        endS={clip.endS}
        playheadS={playhead}
        live={p.live}
        punches={punches}
        shots={shots}
        media={p.media && p.media.peaks ? { peaks: p.media.peaks, peaksHz: p.media.peaksHz, fromS: p.media.fromS } : null}
        disabled={!p.editable}
        onSeek={seek}
        onDrag={(next, which) => {
          dragged.current = which;
          setRange(next);
          // In the side panel the carousel's centre tile is the preview: it shows the new end.
          if (p.live) sharedPlayhead.show(dragShows(next, which));
          p.onDrag?.(next, which);
        }}
        onRelease={(next) => {
          const which = dragged.current;
          dragged.current = null;
          setRange(null);
          p.onRelease?.();
          // Only the edge dragged, on the clip as stored when the change goes out: a step still
          // on its way keeps the other edge where it puts it. A handle let go unmoved changes nothing.
          if (which) void p.onEdit((now) => movedEdge(now, which === "start" ? next.startS : next.endS, which === "start" ? "startS" : "endS"));
        }}
      />
      {music.length > 0 && (
        <div aria-label="Where the music plays" title="Where the music plays" className="relative h-1.5 w-full rounded-full bg-line">
          {music.map(([a, b], i) => (
            <span key={i} className="absolute inset-y-0 rounded-full bg-yellow-400" style={{ left: at(a), width: `calc(${at(b)} - ${at(a)})` }} />
          ))}
        </div>
      )}
      <p data-testid="clip-times" className="text-center font-mono text-xs opacity-70">
        {timecode(shown.startS)} · {shortLength(shown.endS - shown.startS)} · {timecode(shown.endS)}
      </p>
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <button
          type="button"
          disabled={earlier === null}
          onClick={() => earlier !== null && void p.onEdit((now) => movedEdge(now, earlierStart(now.startS, p.lo, true), "startS"))}
          className="rounded-full border border-line px-3 py-0.5 disabled:opacity-40"
        >
          ← 5s earlier
        </button>
        <button
          type="button"
          disabled={later === null}
          onClick={() => later !== null && void p.onEdit((now) => movedEdge(now, laterEnd(now.endS, p.hi, true), "endS"))}
          className="rounded-full border border-line px-3 py-0.5 disabled:opacity-40"
        >
          5s later →
        </button>
        <span className="flex-1" />
        {showsReset(clip) && (
          <button type="button" disabled={!p.editable} onClick={() => void p.onEdit({ reset: true })} className="rounded-full border border-line px-3 py-0.5 disabled:opacity-40">
            Reset
          </button>
        )}
      </div>
    </div>
  );
}
