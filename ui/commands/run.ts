// Engine jobs. Each resolves with the job's outcome instead of failing; "cancelled" and
// "yielded" are outcomes, not errors.
import { call } from "./call";

export interface EngineOutcome {
  ok: boolean;
  code: number | null;
  detail: string | null;
}

/** The `run_pipeline` arguments the set-up builds (see stores/projectAnswers). */
export interface PipelineArgs {
  fileHash?: string;
  paths: string[];
  [key: string]: unknown;
}

export interface KindGuess {
  guess?: unknown;
  family?: unknown;
  confident?: unknown;
}

/** `kit` is the brand kit chosen for the project, or null for the main kit. */
export const runPipeline = (args: PipelineArgs, kit: string | null) => call<EngineOutcome>("run_pipeline", { ...args, kit });
export const cancelRun = () => call<null>("cancel_run");
export const prepareMedia = (paths: string[], force = false) => call<EngineOutcome>("prepare_media", { paths, force });
export const fetchLink = (url: string, update = false) => call<EngineOutcome>("fetch_link", { url, update });
export const guessKind = (paths: string[]) => call<KindGuess | null>("guess_kind", { paths });
export const detectPeople = (paths: string[], fromS: number) => call<EngineOutcome>("detect_people", { paths, fromS });
export const findMatches = (targetId: number, count: number) => call<EngineOutcome>("find_matches", { targetId, count });
export const restill = (stillId: number) => call<EngineOutcome>("restill", { stillId });
export const proposeMoments = (paths: string[], count: number) => call<EngineOutcome>("propose_moments", { paths, count });
