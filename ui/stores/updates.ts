// The update the page knows of and what it is doing with it: checking, found, downloading,
// installing, or how the last attempt ended. The update sheet and the settings' Updates
// row share it, so both show one download.
import { failureKind } from "../commands/call";
import * as update from "../commands/update";
import type { DownloadEvent, UpdateFound } from "../commands/update";
import { errorText } from "../core/format";
import { Store } from "./store";

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "found"; update: UpdateFound }
  | { kind: "current" }
  | { kind: "unavailable" }
  /** `during`: a check (the server may not have been reached) or an install (it was). */
  | { kind: "failed"; message: string; during: "check" | "install" }
  | { kind: "downloading"; done: number; total: number | null }
  | { kind: "installing" };

export const STARTUP_CHECK_MS = 10000;

/** The page's one update state, made with the app stores. */
export const newUpdateState = (): Store<UpdateState> => new Store<UpdateState>({ kind: "idle" });

/** How far the download and install are, 0..1, or null when the size is unknown. */
export function progressFraction(state: UpdateState): number | null {
  if (state.kind === "installing") return 1;
  if (state.kind === "downloading" && state.total) return Math.min(1, Math.max(0, state.done / state.total));
  return null;
}

/** The feed's release text as lines, without bullets or blank lines. */
export function releaseLines(body: string | null | undefined): string[] {
  return (body ?? "")
    .split(/\r?\n|\r/)
    .map((line) => line.trim().replace(/^[-*•]\s*/, "").trim())
    .filter((line) => line.length > 0);
}

/**
 * A check that failed because this build has no updater (it was built without a key to
 * check updates with, or the window is refused the operation) leaves updates unavailable;
 * anything else, a missing feed included, is a failure to reach the update server.
 */
export function checkFailure(failure: unknown): UpdateState {
  return failureKind(failure) === "not_allowed" ? { kind: "unavailable" } : { kind: "failed", message: errorText(failure), during: "check" };
}

/** The start-up look: within the time limit, and any failure counts as no update. */
export const startupCheck = (): Promise<UpdateFound | null> =>
  update.checkForUpdate(STARTUP_CHECK_MS).then((found) => found ?? null, () => null);

/** "Check now": no time limit. */
export async function checkNow(store: Store<UpdateState>): Promise<void> {
  store.set({ kind: "checking" });
  try {
    const found = await update.checkForUpdate();
    store.set(found ? { kind: "found", update: found } : { kind: "current" });
  } catch (failure) {
    store.set(checkFailure(failure));
  }
}

function follow(store: Store<UpdateState>, event: DownloadEvent): void {
  const state = store.get();
  if (event.event === "Finished") {
    store.set({ kind: "installing" });
    return;
  }
  if (state.kind !== "downloading") return;
  if (event.event === "Started") {
    const total = event.data?.contentLength;
    store.set({ ...state, total: typeof total === "number" && total > 0 ? total : null });
  } else if (event.event === "Progress") {
    const chunk = event.data?.chunkLength;
    store.set({ ...state, done: state.done + (typeof chunk === "number" ? chunk : 0) });
  }
}

/**
 * Downloads, checks and installs the update, then restarts (not for a preview). Gives
 * true when it installed; a failure ends in "failed" with its text.
 */
export async function installUpdate(found: UpdateFound, store: Store<UpdateState>): Promise<boolean> {
  store.set({ kind: "downloading", done: 0, total: null });
  try {
    await update.downloadAndInstall((event) => follow(store, event));
    if (!found.preview) await update.restartApp();
    return true;
  } catch (failure) {
    store.set({ kind: "failed", message: errorText(failure), during: "install" });
    return false;
  }
}

export const updateBusy = (state: UpdateState) => state.kind === "downloading" || state.kind === "installing";
