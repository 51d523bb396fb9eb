// The rules of the highlight's row of scenes: each scene as wide as its share of the row's
// length, never narrower than a thumb can press, and which of them a scrolled row draws.

export const SCENE_MIN_PX = 28;
export const SCENE_GAP_PX = 4;
/** Scenes drawn before the row is laid out (and where nothing ever is, as in tests). */
export const UNMEASURED_SCENES = 30;

export interface StripLayout {
  /** Each scene's left edge and width, in pixels from the row's start. */
  xs: number[];
  widths: number[];
  /** The width of every scene with the gaps between them: wider than the row when it must scroll. */
  total: number;
}

/**
 * The scenes of `lengths` seconds laid out along a row `width` pixels wide: shares of the row
 * by length, where a scene held at the least width leaves the others the rest; when even the
 * least widths do not fit, every scene takes the least and the row scrolls.
 */
export function stripLayout(lengths: readonly number[], width: number, gap = SCENE_GAP_PX, least = SCENE_MIN_PX): StripLayout {
  const n = lengths.length;
  const weights = lengths.map((l) => Math.max(0.1, l));
  const room = width - gap * Math.max(0, n - 1);
  const widths = new Array<number>(n).fill(least);
  if (room > n * least) {
    const held = new Array<boolean>(n).fill(false);
    for (let changed = true; changed; ) {
      changed = false;
      let free = room;
      let weight = 0;
      for (let i = 0; i < n; i++) {
        if (held[i]) free -= least;
        else weight += weights[i];
      }
      const scale = free / weight;
      for (let i = 0; i < n; i++) {
        if (!held[i] && weights[i] * scale < least) {
          held[i] = true;
          changed = true;
        }
      }
      if (!changed) for (let i = 0; i < n; i++) widths[i] = held[i] ? least : weights[i] * scale;
    }
  }
  const xs: number[] = [];
  let x = 0;
  for (let i = 0; i < n; i++) {
    xs.push(x);
    x += widths[i] + gap;
  }
  return { xs, widths, total: n ? x - gap : 0 };
}

/** The scenes to draw of a row scrolled to `from`..`to` pixels (the one at `keep` always among them), or the first ones while it is not laid out. */
export function drawnScenes(layout: StripLayout, from: number, to: number, keep: number, laidOut: boolean): number[] {
  const n = layout.xs.length;
  const shown: number[] = [];
  if (!laidOut) {
    for (let i = 0; i < Math.min(n, UNMEASURED_SCENES); i++) shown.push(i);
  } else {
    // The first scene whose right edge reaches `from`, found by halving.
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (layout.xs[mid] + layout.widths[mid] < from) lo = mid + 1;
      else hi = mid;
    }
    for (let i = lo; i < n && layout.xs[i] <= to; i++) shown.push(i);
  }
  if (keep >= 0 && keep < n && !shown.includes(keep)) {
    shown.push(keep);
    shown.sort((a, b) => a - b);
  }
  return shown;
}
