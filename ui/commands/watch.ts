// The watch folder.
import { call, type ResultOf } from "./call";

export type NativeWatchState = ResultOf<"watch_state">;

export const watchState = () => call("watch_state");
export const setWatchFolder = (folder: string | null) => call("set_watch_folder", { folder });
export const watchFolderRefusal = (folder: string) => call("watch_folder_refusal", { folder });
export const watchScan = () => call("watch_scan");
export const watchDone = (path: string) => call("watch_done", { path });
