// The player volume every player shares, kept in local storage.
import { STORED } from "../../core/storageKeys";
import { readText, writeText } from "../../core/storage";

export const VOLUME_KEY = STORED.volume.key;
export const MUTED_KEY = STORED.muted.key;

export function storedVolume(): { volume: number; muted: boolean } {
  const raw = readText(VOLUME_KEY);
  const n = raw === null || raw.trim() === "" ? NaN : Number(raw);
  return { volume: Number.isFinite(n) && n >= 0 && n <= 1 ? n : 1, muted: readText(MUTED_KEY) === "1" };
}

type Listener = () => void;
const listeners = new Set<Listener>();
let state = storedVolume();

/** The volume a player plays at: 0 while muted. */
export function effectiveVolume(): number {
  return state.muted ? 0 : state.volume;
}

export function currentVolume(): { volume: number; muted: boolean } {
  return state;
}

export function setStoredVolume(volume: number, muted: boolean): void {
  const clamped = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 1));
  state = { volume: clamped, muted };
  writeText(VOLUME_KEY, String(clamped));
  writeText(MUTED_KEY, muted ? "1" : "0");
  listeners.forEach((l) => l());
}

export function subscribeVolume(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Reads the storage again (after it changed outside this page's players). */
export function reloadVolume(): void {
  state = storedVolume();
  listeners.forEach((l) => l());
}

/** A volume slider's value: 0 mutes, anything above unmutes. */
export function slideVolume(volume: number): void {
  setStoredVolume(volume, volume <= 0);
}
