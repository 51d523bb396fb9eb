// Local files: their addresses for the page, the native pickers and the video test. Every
// picker answers nothing (null, or an empty list) when the user cancels or the dialog is
// refused.
import { useSyncExternalStore } from "react";
import { assetUrl as nativeAssetUrl, openDialog, type OpenDialogOptions } from "./bridge";

export const VIDEO_EXTENSIONS = ["mp4", "mov", "mkv", "avi", "m4v", "mts", "m2ts", "webm", "insv", "lrv"];
/** The formats named to the user. */
export const VIDEO_FORMAT_NAMES = ["MP4", "MOV", "MKV", "AVI", "M4V", "MTS", "WEBM"];

const VIDEO_PATH = new RegExp(`\\.(${VIDEO_EXTENSIONS.join("|")})$`, "i");

export function isVideoPath(path: string): boolean {
  return VIDEO_PATH.test(path);
}

/** The address under which the page may load a granted local file. */
export function assetUrl(path: string | null | undefined, version?: string | number | null): string | undefined {
  if (!path) return undefined;
  const url = nativeAssetUrl(path, version === null || version === "" ? undefined : version);
  return url ?? undefined;
}

// Pictures just chosen whose save is on its way: the native side lets the page load a chosen
// picture only once the save that grants it has answered, and a load asked for before is
// refused (and said in the window's console). One list for the whole page, as the grants are.
let granting: readonly string[] = [];
const grantingHeard = new Set<() => void>();
const grantingNow = () => granting;
const hearGranting = (listener: () => void) => {
  grantingHeard.add(listener);
  return () => void grantingHeard.delete(listener);
};
function setGranting(next: readonly string[]): void {
  granting = next;
  for (const listener of Array.from(grantingHeard)) listener();
}

/**
 * Holds `path` back from every picture on the page until `save` has settled. Called before the
 * chosen path is shown anywhere, so that no render, in whatever order, asks for it early.
 */
export async function untilGranted<T>(path: string, save: () => Promise<T>): Promise<T> {
  setGranting([...granting, path]);
  try {
    return await save();
  } finally {
    const at = granting.indexOf(path);
    setGranting(granting.filter((_, i) => i !== at));
  }
}

/** `assetUrl` for a picture the page shows: none while the save that grants it is on its way. */
export function usePictureUrl(path: string | null | undefined): string | undefined {
  const held = useSyncExternalStore(hearGranting, grantingNow, grantingNow);
  return path && held.includes(path) ? undefined : assetUrl(path);
}

export function cssUrl(url: string | null | undefined): string | undefined {
  return url ? `url("${url}")` : undefined;
}

// The open dialogs the page asked for that are still up, and what waits for none to be.
let dialogsUp = 0;
const afterDialogs: (() => void)[] = [];

/**
 * Runs `then` once no open dialog the page asked for is up: at once when none is, else after the
 * last one's answer has been taken by the screen that asked (its next turn).
 */
export function whenNoDialog(then: () => void): void {
  if (dialogsUp === 0) then();
  else afterDialogs.push(then);
}

/** The open dialog's answer; a refused dialog picked nothing, like a cancelled one. */
function ask(options: OpenDialogOptions): Promise<string | string[] | null> {
  dialogsUp++;
  return openDialog(options)
    .catch(() => null)
    .finally(() => {
      if (--dialogsUp > 0) return;
      setTimeout(() => {
        while (dialogsUp === 0 && afterDialogs.length) afterDialogs.shift()!();
      }, 0);
    });
}

const one = (answer: string | string[] | null): string | null =>
  Array.isArray(answer) ? answer[0] ?? null : answer || null;

export async function pickFolder(start?: string | null): Promise<string | null> {
  return one(await ask({ directory: true, multiple: false, ...(start ? { defaultPath: start } : {}) }));
}

export async function pickVideoFiles(): Promise<string[]> {
  const answer = await ask({ multiple: true, filters: [{ name: "Video", extensions: VIDEO_EXTENSIONS }], forVideos: true });
  if (!answer) return [];
  return Array.isArray(answer) ? answer : [answer];
}

export async function pickImage(): Promise<string | null> {
  return one(await ask({ multiple: false, filters: [{ name: "Image", extensions: ["png", "jpg", "jpeg", "webp"] }] }));
}

export async function pickMusic(): Promise<string | null> {
  return one(await ask({ multiple: false, filters: [{ name: "Music", extensions: ["mp3", "m4a", "aac", "wav", "flac", "ogg", "opus"] }] }));
}
