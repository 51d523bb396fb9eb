// The highlight cut of a run: its moments, their undo, stills, the re-render and the rating.
import { call, orNull, type ArgsOf } from "./call";

export type CutLook = NonNullable<ArgsOf<"recut">["look"]>;

export const addToCut = (runId: number, startS: number, endS: number) => call("add_to_cut", { runId, startS, endS });
export const removeFromCut = (id: number) => call("remove_from_cut", { id });
export const restoreToCut = (id: number) => call("restore_to_cut", { id });
export const replaceInCut = (id: number) => call("replace_in_cut", { id });
export const trimInCut = (id: number, startS: number, endS: number) => call("trim_in_cut", { id, startS, endS });
export const unmarkInCut = (id: number) => call("unmark_in_cut", { id });
export const removeStill = (id: number) => call("remove_still", { id });
export const restoreStill = (id: number) => call("restore_still", { id });
export const rateRun = (runId: number, rating: number | null, reasons: string[]) => call("rate_run", { runId, rating, reasons });
/** `kit` is the brand kit chosen for the project, or null for the main kit. */
export const recut = (runId: number, look: CutLook | null | undefined, kit: string | null) => call("recut", { runId, look: orNull(look), kit });
