// A long video's peaks come with its media reduced to a bounded count, enough for the
// whole-video strip. A timeline that shows a stretch of the video asks for that stretch's
// own peaks when the reduced ones would give its bars less than one peak each.
import { useEffect, useState } from "react";
import { mediaPeaks } from "../../commands/media";

export interface StretchPeaks {
  peaks: (number | null)[];
  peaksHz: number;
  /** Where the first peak starts, in seconds of the video. */
  fromS: number;
}

/** Seconds asked beyond each end of a stretch, on a grid of the same size, so that a nudge asks nothing new. */
const MARGIN_S = 30;

/** The stretch to ask for so that `bars` bars over lo..hi get a peak each, or null when the media's peaks do already. */
export function stretchToAsk(peaksHz: number, count: number, lo: number, hi: number, bars: number): { startS: number; endS: number } | null {
  if (!(peaksHz > 0) || !count || !(hi > lo) || (hi - lo) * peaksHz >= bars) return null;
  return {
    startS: Math.max(0, Math.floor((lo - MARGIN_S) / MARGIN_S) * MARGIN_S),
    endS: Math.ceil((hi + MARGIN_S) / MARGIN_S) * MARGIN_S,
  };
}

interface Held {
  fileHash: string;
  startS: number;
  endS: number;
  peaks: StretchPeaks;
}

/** The peaks to draw lo..hi of a video with `bars` bars: the stretch's own when the media's are too coarse and they have come. */
export function useStretchPeaks(
  fileHash: string,
  media: { peaks: (number | null)[] | null; peaksHz: number } | null,
  lo: number,
  hi: number,
  bars: number,
): StretchPeaks | null {
  const [held, setHeld] = useState<Held | null>(null);
  const ask = media?.peaks ? stretchToAsk(media.peaksHz, media.peaks.length, lo, hi, bars) : null;
  const covering = !!held && held.fileHash === fileHash && held.startS <= lo && held.endS >= hi;
  const startS = ask?.startS ?? null;
  const endS = ask?.endS ?? null;
  useEffect(() => {
    if (startS === null || endS === null || covering) return;
    let live = true;
    mediaPeaks(fileHash, startS, endS).then(
      (answer) => {
        if (live && answer.peaks.length) setHeld({ fileHash, startS, endS, peaks: answer });
      },
      () => undefined,
    );
    return () => void (live = false);
  }, [fileHash, startS, endS, covering]);
  if (ask && covering) return held.peaks;
  return media?.peaks ? { peaks: media.peaks, peaksHz: media.peaksHz, fromS: 0 } : null;
}
