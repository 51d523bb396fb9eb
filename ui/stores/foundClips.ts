// A video's clips as its clips file holds them: what the finder found, what the user kept,
// trimmed and made, and what each clip is called wherever it is shown.
import type { Clip, ClipsView } from "../commands/clips";
import { timecode } from "../core/format";

/** A clip as the clips view answers it. */
export type FoundClip = Clip;

/** How the clips were chosen: by the AI or on this computer, and why. */
export type ChosenBy = ClipsView["chosenBy"];

/** A video's clips file as the clips commands answer it. */
export type FoundClips = ClipsView;

const wordsOf = (text: string) => text.trim().split(/\s+/).filter(Boolean);

/** A clip's name: its title, else the first nine words said in it, else its moment. */
export function displayName(clip: FoundClip): string {
  if (clip.title) return clip.title;
  const said = (clip.said ?? "").trim();
  if (said) {
    const words = wordsOf(said);
    return words.length > 9 ? `${words.slice(0, 9).join(" ")}…` : said;
  }
  return `A moment at ${timecode(clip.startS)}`;
}

/** Whether a made clip was edited after it was made. */
export function changedSinceMade(clip: FoundClip): boolean {
  if (!clip.saved || !clip.editedAt || !clip.saved.at) return false;
  return Date.parse(clip.editedAt) > Date.parse(clip.saved.at);
}
