// The drop tile's words and pictures. (What a drop does is the arrivals store's.)
import { VIDEO_FORMAT_NAMES } from "../../core/files";

export const DROP_TITLE = `${VIDEO_FORMAT_NAMES.slice(0, 3).join(", ")} · any length`;
export const DROP_LINE = "Or choose a file. Your video stays on your computer.";

// The samples the tile shows for a while after the start-up landing has set down on it.
export const LANDED_PICTURES = ["/onboarding/clip-1.webp", "/onboarding/cut.webp"];
export const LANDED_PICTURES_MS = 1900;

// The tile's pictures: the samples just after the landing, else, while the pointer is on
// the tile or something is dragged over it, the first two posters among the rows shown.
export function tilePictures(landed: boolean, pointed: boolean, posters: (string | null | undefined)[]): string[] {
  if (landed) return LANDED_PICTURES;
  if (!pointed) return [];
  return posters.filter((p): p is string => !!p).slice(0, 2);
}
