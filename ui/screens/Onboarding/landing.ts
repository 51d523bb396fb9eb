// The landing animation's timeline and drawing rules, for the first run and for the return
// over the projects home: phases 0 start, 1 waveform, 2 scanning, 3 moments shown,
// 4 landing, 5 gone.
import { timecode } from "../../core/format";

export type LandingKind = "first" | "return";

export interface LandingState {
  phase: 0 | 1 | 2 | 3 | 4 | 5;
  scan: number;
  explained: boolean;
}

export const PHASE_AT = { waveform: 800, scanning: 1600, moments: 3100, explain: 4300, land: 4500 };
export const SCAN_EVERY_MS = 46;
export const SCAN_STEP = 1 / 28;
export const LANDING_MS = 850;

export const SAMPLE_LENGTH_S = 1412;
export const BARS = 96;

/** Height of bar i of the waveform, in percent. */
export const barHeight = (i: number) => 18 + Math.abs(Math.sin(i * 1.7) * 38 + Math.sin(i * 0.37) * 30);

/** The five moments: start and width as shares of the sample's length, and the card each becomes. */
export const MOMENTS = [
  { start: 0.06, width: 0.05, card: "clip", label: "Clip", picture: "/onboarding/clip-1.webp" },
  { start: 0.22, width: 0.07, card: "clip", label: "Clip", picture: "/onboarding/clip-2.webp" },
  { start: 0.41, width: 0.045, card: "cut", label: "Highlight", picture: "/onboarding/cut.webp" },
  { start: 0.63, width: 0.06, card: "clip", label: "Clip", picture: "/onboarding/clip-3.webp" },
  { start: 0.84, width: 0.05, card: "still", label: "Stills", picture: "/onboarding/still.webp" },
] as const;

export const momentLit = (m: { start: number; width: number }, scan: number) => scan >= m.start + m.width / 2;

export const scanTime = (scan: number) => timecode(scan * SAMPLE_LENGTH_S);
export const LENGTH_TEXT = timecode(SAMPLE_LENGTH_S);

/** Where a landing starts: with reduced motion the return shows nothing and the first run its explanation. */
export function landingStart(kind: LandingKind, reduced: boolean): LandingState {
  if (!reduced) return { phase: 0, scan: 0, explained: false };
  return kind === "return" ? { phase: 5, scan: 1, explained: false } : { phase: 3, scan: 1, explained: true };
}

/** What a pointer-down or key press does: "land" now, "jump" to the explained moments, or nothing. */
export function skipAction(kind: LandingKind, s: LandingState): "land" | "jump" | null {
  if (kind === "return") return s.phase < 4 ? "land" : null;
  return s.phase < 3 || !s.explained ? "jump" : null;
}

/** The big line over the waveform and the moments. */
export function landingLine(kind: LandingKind, s: LandingState): string | null {
  if (s.phase === 1 || s.phase === 2) return kind === "first" ? "Long footage in." : "Welcome back.";
  if (s.phase === 3 && !s.explained) return kind === "first" ? "The moments out." : "Drop in the next one.";
  return null;
}
