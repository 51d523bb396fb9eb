// What a drop on the window does: videos open, anything else gets a sentence.
import { isVideoPath, VIDEO_FORMAT_NAMES } from "../../core/files";
import { fileName } from "../../core/format";

export function dropOutcome(paths: string[]): { videos: string[]; message: string | null } {
  const videos = paths.filter(isVideoPath);
  if (videos.length || !paths.length) return { videos, message: null };
  if (paths.length > 1) return { videos, message: "None of those are videos Tovu can open." };
  return { videos, message: `${fileName(paths[0]) || "That file"} isn't a video Tovu can open.` };
}

export const DROP_TITLE = `${VIDEO_FORMAT_NAMES.slice(0, 3).join(", ")} · any length`;
export const DROP_LINE = "Or choose a file. Your video stays on your computer.";
