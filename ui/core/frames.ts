// Cutting one frame out of a video's frame strip (a sprite sheet).
import { cssUrl } from "./files";

export interface FrameStrip {
  intervalS: number;
  count: number;
  columns: number;
  rows: number;
  tileWidth: number;
  tileHeight: number;
}

export interface FrameCss {
  backgroundImage?: string;
  backgroundSize: string;
  backgroundPosition: string;
  backgroundRepeat: string;
}

export function frameIndex(strip: FrameStrip, t: number): number {
  if (!(strip.intervalS > 0)) return 0;
  const index = Math.round(t / strip.intervalS);
  return Math.min(Math.max(Number.isFinite(index) ? index : 0, 0), Math.max(0, strip.count - 1));
}

export function tileAspect(strip: FrameStrip): number {
  return strip.tileHeight ? strip.tileWidth / strip.tileHeight : 16 / 9;
}

export function fitTile(strip: FrameStrip, maxWidth: number, maxHeight: number): { width: number; height: number } {
  const aspect = tileAspect(strip);
  if (maxWidth / aspect <= maxHeight) return { width: maxWidth, height: Math.round(maxWidth / aspect) };
  return { width: Math.round(maxHeight * aspect), height: maxHeight };
}

function cell(strip: FrameStrip, t: number): { column: number; row: number } {
  const columns = Math.max(1, strip.columns);
  const index = frameIndex(strip, t);
  return { column: index % columns, row: Math.floor(index / columns) };
}

export function frameStyle(strip: FrameStrip, url: string | null | undefined, t: number): FrameCss {
  const { column, row } = cell(strip, t);
  const x = (column / Math.max(1, strip.columns - 1)) * 100;
  const y = (row / Math.max(1, strip.rows - 1)) * 100;
  return {
    backgroundImage: cssUrl(url),
    backgroundSize: `${strip.columns * 100}% ${strip.rows * 100}%`,
    backgroundPosition: `${x}% ${y}%`,
    backgroundRepeat: "no-repeat",
  };
}

function coverPosition(k: number, n: number, g: number): number {
  const divisor = 1 - n * g;
  return divisor === 0 ? 0 : ((-(k * g) - (g - 1) / 2) / divisor) * 100;
}

/** The frame cropped to fill a box of another shape. */
export function frameCoverStyle(strip: FrameStrip, url: string | null | undefined, t: number, boxAspect: number): FrameCss {
  const aspect = tileAspect(strip);
  const gx = Math.max(1, aspect / boxAspect);
  const gy = Math.max(1, boxAspect / aspect);
  const { column, row } = cell(strip, t);
  return {
    backgroundImage: cssUrl(url),
    backgroundSize: `${strip.columns * gx * 100}% ${strip.rows * gy * 100}%`,
    backgroundPosition: `${coverPosition(column, strip.columns, gx)}% ${coverPosition(row, strip.rows, gy)}%`,
    backgroundRepeat: "no-repeat",
  };
}
