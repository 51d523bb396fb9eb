// A video's facts and previews, and the temporary files they take.
import { call, type ResultOf } from "./call";

export type VideoProbe = ResultOf<"probe_video">;
export type MediaView = ResultOf<"media">;

export interface GrowingChunk {
  /** The growing file's whole length so far. */
  length: number;
  bytes: Uint8Array;
}

/** Reads the native byte answer of `growing_preview` as a Uint8Array. */
export function asBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  if (typeof value === "string") {
    const raw = atob(value);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  return new Uint8Array(0);
}

/** The first 8 bytes are the file's length, little-endian; the rest are its bytes. */
export function splitGrowing(value: unknown): GrowingChunk {
  const all = asBytes(value);
  if (all.length < 8) return { length: 0, bytes: new Uint8Array(0) };
  const view = new DataView(all.buffer, all.byteOffset, 8);
  const length = Number(view.getBigUint64(0, true));
  return { length, bytes: all.subarray(8) };
}

export const probeVideo = (path: string) => call("probe_video", { path });
export const media = (fileHash: string) => call("media", { fileHash });
export const mediaPeaks = (fileHash: string, startS: number, endS: number) => call("media_peaks", { fileHash, startS, endS });
export const growingPreview = async (fileHash: string, offset: number, max: number) =>
  splitGrowing(await call("growing_preview", { fileHash, offset, max }));
export const cacheSize = () => call("cache_size");
export const clearCache = () => call("clear_cache");
