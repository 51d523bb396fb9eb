// The highlight cut of a run: its moments, their undo, stills, the re-render and the rating.
import { call, orNull } from "./call";
import type { EngineOutcome } from "./run";

export const addToCut = (runId: number, startS: number, endS: number) => call<number>("add_to_cut", { runId, startS, endS });
export const removeFromCut = (id: number) => call<null>("remove_from_cut", { id });
export const restoreToCut = (id: number) => call<null>("restore_to_cut", { id });
export const replaceInCut = (id: number) => call<number>("replace_in_cut", { id });
export const trimInCut = (id: number, startS: number, endS: number) => call<{ startS: number; endS: number }>("trim_in_cut", { id, startS, endS });
export const unmarkInCut = (id: number) => call<null>("unmark_in_cut", { id });
export const undoAdd = (id: number) => call<null>("undo_add", { id });
export const untrim = (id: number) => call<null>("untrim", { id });
export const setJoins = (runId: number, style: "cut" | "fade") => call<null>("set_joins", { runId, style });
export const undoFinish = (runId: number) => call<null>("undo_finish", { runId });
export const removeStill = (id: number) => call<null>("remove_still", { id });
export const restoreStill = (id: number) => call<null>("restore_still", { id });
/** A bound left out is no bound; with neither, the fence is removed. */
export const setSourceRange = (fileHash: string, range: { startS?: number; endS?: number }) =>
  call<null>("set_source_range", { fileHash, startS: range.startS ?? null, endS: range.endS ?? null });
export const rateRun = (runId: number, rating: number | null, reasons: string[]) => call<null>("rate_run", { runId, rating, reasons });
/** `kit` is the brand kit chosen for the project, or null for the main kit. */
export const recut = (runId: number, look: unknown, kit: string | null) => call<EngineOutcome>("recut", { runId, look: orNull(look), kit });
