// The shell's updater and restart, as the page reaches them (see docs/bridge.md).
import { listen } from "../core/bridge";
import { shell, type BuiltinResult } from "./call";

/** A later version the update feed offers; the page marks a preview build, which installs without restarting. */
export type UpdateFound = NonNullable<BuiltinResult<"updater.check">> & { preview?: boolean };

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

export const DOWNLOAD_EVENT = "tovu:update-download";

/** The update the feed offers, or null; with a time limit in milliseconds when given. */
export const checkForUpdate = (timeoutMs?: number) =>
  shell("updater.check", timeoutMs === undefined ? {} : { timeout: timeoutMs });

/** Downloads the update last found, checks its signature and installs it, telling its progress. */
export async function downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = listen<DownloadEvent>(DOWNLOAD_EVENT, onEvent);
  try {
    await shell("updater.download_and_install");
  } finally {
    stop();
  }
}

/** Restarts the app once no engine job is running. */
export const restartApp = () => shell("process.restart");
