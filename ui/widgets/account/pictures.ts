// Account pictures as views show them, and the picture made from a chosen file: its largest
// centred square, small enough to keep.
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";

export const PICTURE_SIZE = 160;
export const PNG_LIMIT = 120_000;
export const JPEG_QUALITY = 0.86;

/** The picture kept for an account, read again whenever one is kept or removed. */
export function usePicture(name: string | null | undefined): string | null {
  const { pictures } = useAppStores();
  useStore(pictures);
  return pictures.of(name);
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
