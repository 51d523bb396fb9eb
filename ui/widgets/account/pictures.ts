// Account pictures kept on this computer: a map from account name (trimmed, lower case) to
// an image data address, in local storage. Views showing a picture are told of changes.
import { STORED } from "../../core/storageKeys";
import { useSyncExternalStore } from "react";

export const PICTURES_KEY = STORED.accountPictures.key;
export const PICTURE_SIZE = 160;
export const PNG_LIMIT = 120_000;
export const JPEG_QUALITY = 0.86;

const listeners = new Set<() => void>();
let version = 0;

const keyOf = (name: string) => name.trim().toLowerCase();

function readAll(): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(PICTURES_KEY) ?? "{}");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    const out: Record<string, string> = {};
    for (const [k, v] of Object.entries(parsed)) if (typeof v === "string" && v.startsWith("data:image/")) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

export function pictureOf(name: string | null | undefined): string | null {
  return name ? readAll()[keyOf(name)] ?? null : null;
}

/** Stores (or, with null, removes) a picture; throws the sentence to show when storage refuses. */
export function keepPicture(name: string, picture: string | null): void {
  const all = readAll();
  if (picture === null) delete all[keyOf(name)];
  else all[keyOf(name)] = picture;
  try {
    localStorage.setItem(PICTURES_KEY, JSON.stringify(all));
  } catch {
    throw new Error("That picture couldn't be kept. Try a smaller one.");
  }
  version += 1;
  for (const listener of Array.from(listeners)) listener();
}

export function usePicture(name: string | null | undefined): string | null {
  useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => version,
  );
  return pictureOf(name);
}

/** The picture to store for a chosen file: its largest centred square at 160 px, PNG unless that is too long. */
export async function pictureFromFile(file: Blob): Promise<string> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new Error("That file isn't a picture Tovu can open. Try a PNG or a JPEG.");
  }
  const canvas = document.createElement("canvas");
  canvas.width = PICTURE_SIZE;
  canvas.height = PICTURE_SIZE;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("That picture couldn't be read.");
  const side = Math.min(bitmap.width, bitmap.height);
  context.drawImage(bitmap, (bitmap.width - side) / 2, (bitmap.height - side) / 2, side, side, 0, 0, PICTURE_SIZE, PICTURE_SIZE);
  return encodePicture((type, quality) => canvas.toDataURL(type, quality));
}

/** PNG, or JPEG at 0.86 when the PNG's data address is longer than the limit. */
export function encodePicture(encode: (type: string, quality?: number) => string): string {
  const png = encode("image/png");
  return png.length > PNG_LIMIT ? encode("image/jpeg", JPEG_QUALITY) : png;
}
