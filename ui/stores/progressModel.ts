// Turns the engine's stream of stages into named, weighted steps, one overall fraction
// and a remaining-time phrase.
import type { ProgressEvent } from "../core/events";

export type StepState = "done" | "live" | "waiting";

export interface StepView {
  name: string;
  note: string;
  fraction: number;
  state: StepState;
}

export interface ProgressView {
  overall: number;
  steps: StepView[];
  remainingS: number | null;
}

interface StepDef {
  name: string;
  stages: string[];
  weight: number;
  labels?: Record<string, string>;
}

export const RUN_STEPS: StepDef[] = [
  { name: "Watching", stages: ["probe", "analyse", "detect"], weight: 14, labels: { detect: "Looking for the people you picked" } },
  { name: "Choosing moments", stages: ["candidates", "rank", "select"], weight: 4 },
  { name: "Making the highlight", stages: ["assemble"], weight: 1 },
  { name: "Pulling stills", stages: ["stills"], weight: 2 },
];

const TOTAL_WEIGHT = RUN_STEPS.reduce((sum, s) => sum + s.weight, 0);

export function stepIndex(stage: string | null | undefined): number | null {
  if (!stage) return null;
  const index = RUN_STEPS.findIndex((step) => step.stages.includes(stage));
  return index < 0 ? null : index;
}

const percent = (f: number) => `${Math.round(f * 100)}%`;

export function stepsOf(
  progress: Pick<ProgressEvent, "stage" | "fraction"> | null,
  elapsedS: number,
  fromStep = 0,
): ProgressView {
  const stage = progress?.stage ?? null;
  const done = stage === "done";
  const current = done ? null : stepIndex(stage);
  const f = typeof progress?.fraction === "number" && Number.isFinite(progress.fraction) ? progress.fraction : 0;

  const contributions: number[] = [];
  const steps = RUN_STEPS.map((step, i): StepView => {
    if (current === null) {
      contributions.push(done ? 1 : 0);
      return done
        ? { name: step.name, note: "done", fraction: 1, state: "done" }
        : { name: step.name, note: "waiting", fraction: 0, state: "waiting" };
    }
    if (i < current) {
      contributions.push(1);
      return { name: step.name, note: "done", fraction: 1, state: "done" };
    }
    if (i > current) {
      contributions.push(0);
      return { name: step.name, note: "waiting", fraction: 0, state: "waiting" };
    }
    const label = step.labels?.[stage as string];
    if (label) {
      const fraction = Math.min(1, f);
      contributions.push(1);
      return { name: label, note: percent(fraction), fraction, state: "live" };
    }
    const plain = step.stages.filter((s) => !step.labels?.[s]);
    const fraction = Math.min(1, (plain.indexOf(stage as string) + f) / plain.length);
    contributions.push(fraction);
    return { name: step.name, note: percent(fraction), fraction, state: "live" };
  });

  let overall: number;
  if (done) {
    overall = 1;
  } else {
    const start = Math.max(0, Math.min(fromStep, RUN_STEPS.length));
    const skipped = RUN_STEPS.slice(0, start).reduce((sum, s) => sum + s.weight, 0);
    const divisor = TOTAL_WEIGHT - skipped || 1;
    let sum = 0;
    for (let i = start; i < RUN_STEPS.length; i++) sum += contributions[i] * RUN_STEPS[i].weight;
    overall = Math.min(1, sum / divisor);
  }

  const remainingS =
    !done && overall > 0.05 && elapsedS > 4 ? Math.round((elapsedS * (1 - overall)) / overall) : null;
  return { overall, steps, remainingS };
}

export function remainingWords(seconds: number | null | undefined): string | null {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return null;
  if (seconds < 8) return "nearly done";
  if (seconds < 75) return "under a minute left";
  const minutes = Math.round(seconds / 60);
  return `about ${minutes} minute${minutes === 1 ? "" : "s"} left`;
}

const PREPARATION_LABELS: Record<string, string> = { probe: "Reading", proxy: "Preview", strip: "Frames", peaks: "Audio" };

export function preparationLabel(stage: string | null | undefined): string | null {
  return (stage && PREPARATION_LABELS[stage]) || null;
}

export const PREPARATION_STAGES = Object.keys(PREPARATION_LABELS);
