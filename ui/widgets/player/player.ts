// The rules of the video player and the volume control.

/** The pressed fraction of a track, 0..1; 0 for a track without width. */
export function pressedFraction(clientX: number, left: number, width: number): number {
  if (!(width > 0)) return 0;
  return Math.min(1, Math.max(0, (clientX - left) / width));
}

export type PlayerAction = "toggle" | "back" | "forward" | "mute" | "fullscreen" | null;

/** What a key does while the player has the focus; null lets it pass. */
export function playerKey(key: string, seekKeys: boolean): PlayerAction {
  const k = key.toLowerCase();
  if (k === " " || k === "k") return "toggle";
  if (k === "m") return "mute";
  if (k === "f") return "fullscreen";
  if (seekKeys && k === "arrowleft") return "back";
  if (seekKeys && k === "arrowright") return "forward";
  return null;
}

export const SEEK_STEP_S = 5;

export function steppedTime(current: number, lengthS: number, direction: 1 | -1): number {
  return Math.min(Math.max(0, current + direction * SEEK_STEP_S), Math.max(0, lengthS));
}

export const CONTROLS_IDLE_MS = 2200;
