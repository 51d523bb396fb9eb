// The player volume every player shares, kept in local storage.
import { STORED } from "../core/storageKeys";
import { readText, writeText } from "../core/storage";
import { Store } from "./store";

export const VOLUME_KEY = STORED.volume.key;
export const MUTED_KEY = STORED.muted.key;

export interface Volume {
  volume: number;
  muted: boolean;
}

export function storedVolume(): Volume {
  const raw = readText(VOLUME_KEY);
  const n = raw === null || raw.trim() === "" ? NaN : Number(raw);
  return { volume: Number.isFinite(n) && n >= 0 && n <= 1 ? n : 1, muted: readText(MUTED_KEY) === "1" };
}

export class VolumeStore extends Store<Volume> {
  constructor() {
    super(storedVolume());
  }

  /** The volume a player plays at: 0 while muted. */
  effective = (): number => {
    const { volume, muted } = this.get();
    return muted ? 0 : volume;
  };

  change = (volume: number, muted: boolean): void => {
    const clamped = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 1));
    writeText(VOLUME_KEY, String(clamped));
    writeText(MUTED_KEY, muted ? "1" : "0");
    this.set({ volume: clamped, muted });
  };

  /** A volume slider's value: 0 mutes, anything above unmutes. */
  slide = (volume: number): void => {
    this.change(volume, volume <= 0);
  };

  mute = (muted: boolean): void => {
    this.change(this.get().volume, muted);
  };

}
