// Engine jobs. Each resolves with the job's outcome instead of failing; "cancelled" and
// "yielded" are outcomes, not errors.
import { call, type ArgsOf, type ResultOf } from "./call";

export type EngineOutcome = ResultOf<"run_pipeline">;

/** The `run_pipeline` arguments the set-up builds (see stores/projectAnswers); the kit is added by the wrapper. */
export type PipelineArgs = Omit<ArgsOf<"run_pipeline">, "kit">;


/** `kit` is the brand kit chosen for the project, or null for the main kit. */
export const runPipeline = (args: PipelineArgs, kit: string | null) => call("run_pipeline", { ...args, kit });
export const cancelRun = () => call("cancel_run");
/** What the engine runs now, as the engine event says it (read once the page has loaded). */
export const engineJob = () => call("engine_job");
export const prepareMedia = (paths: string[], force = false) => call("prepare_media", { paths, force });
export const fetchLink = (url: string, update = false) => call("fetch_link", { url, update });
export const guessKind = (paths: string[]) => call("guess_kind", { paths });
export const detectPeople = (paths: string[], fromS: number) => call("detect_people", { paths, fromS });
export const findMatches = (targetId: number, count: number) => call("find_matches", { targetId, count });
export const restill = (stillId: number) => call("restill", { stillId });
