// The watch folder.
import { call } from "./call";

export interface NativeWatchState {
  folder: string | null;
  present: boolean;
}

export const watchState = () => call<NativeWatchState>("watch_state");
export const setWatchFolder = (folder: string | null) => call<NativeWatchState>("set_watch_folder", { folder });
export const watchFolderRefusal = (folder: string) => call<string | null>("watch_folder_refusal", { folder });
export const watchScan = () => call<string[]>("watch_scan");
export const watchDone = (path: string) => call<null>("watch_done", { path });
