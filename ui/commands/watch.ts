// The watch folder.
import { call, type ResultOf } from "./call";

export type NativeWatchState = ResultOf<"watch_state">;

export const watchState = () => call("watch_state");
export const setWatchFolder = (folder: string | null) => call("set_watch_folder", { folder });
export const watchFolderRefusal = (folder: string) => call("watch_folder_refusal", { folder });
export const watchScan = () => call("watch_scan");
/** Marks a video handled; `making` also notes it as being made, until `watchFinished`. */
export const watchDone = (path: string, making = false) => call("watch_done", making ? { path, making } : { path });
/** The loop is finished with the video (made, failed on its own, or skipped). */
export const watchFinished = (path: string) => call("watch_finished", { path });
/** The videos an earlier start took and did not finish with. */
export const watchUnfinished = () => call("watch_unfinished");
