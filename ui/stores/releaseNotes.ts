// What changed in each version, and which of it to show once after an update.
import { APP_VERSION } from "../core/contract";

export interface ReleaseItem {
  heading: string;
  body: string;
  art?: string;
}

export interface Release {
  version: string;
  title: string;
  intro: string;
  items: ReleaseItem[];
  outro: string;
}

const SAME = "Everything else works as it did.";
const KEPT = "Everything you made before is still there, in the Library.";

export const RELEASES: Record<string, Release> = {
  "0.2.0": {
    version: "0.2.0",
    title: "Tovu One",
    intro: "Tovu is rebuilt around one path from a long video to what you post.",
    items: [
      { heading: "Four steps", body: "Set up, Keep, Made and Post, shown in the top bar, so you always know where you are.", art: "steps" },
      { heading: "Clips to post", body: "Tovu now cuts short clips with captions beside the highlight, ready for your feeds.", art: "clips" },
      { heading: "Make takes seconds", body: "Once the moments are found, making the highlight takes seconds, not minutes.", art: "fast" },
      { heading: "Where things moved", body: "Everything you made now lives in the Library, one shelf per video.", art: "library" },
    ],
    outro: KEPT,
  },
  "0.2.1": {
    version: "0.2.1",
    title: "Post from Tovu",
    intro: "Your clips can now go out without leaving Tovu.",
    items: [
      { heading: "Post from Tovu", body: "Link your accounts once, then post a clip or plan it for later from the Post step.", art: "post" },
      { heading: "Less on screen", body: "Set up asks only what it needs, and keeps the rest a click away.", art: "set-up" },
      { heading: "Smaller cuts", body: "Highlights are saved smaller, with no loss you can see.", art: "highlight" },
    ],
    outro: SAME,
  },
  "0.2.2": {
    version: "0.2.2",
    title: "Tovu in Claude",
    intro: "Ask for a highlight in a chat, and Tovu makes it on this computer.",
    items: [
      { heading: "Tovu in Claude", body: "Tovu can be reached from a chat assistant to find moments and make highlights.", art: "claude" },
      { heading: "A clearer Set up", body: "The choices of Set up read as one line, in plain words.", art: "set-up" },
      { heading: "Tidier and steadier", body: "Many small fixes make long runs steadier.", art: "steps" },
    ],
    outro: SAME,
  },
  "0.3.0": {
    version: "0.3.0",
    title: "A new Tovu",
    intro: "A calmer Tovu, built around one sentence and the moments you keep.",
    items: [
      { heading: "One sentence to set up", body: "Say what you filmed and what you want in one sentence; every word is a choice.", art: "sentence" },
      { heading: "Keep, in one place", body: "Tovu's picks are shown together, and you keep the best with one press.", art: "keep" },
      { heading: "Edit the highlight like a clip", body: "Trim, reorder and retitle the highlight the way you edit a clip.", art: "highlight" },
      { heading: "Words, music and more caption styles", body: "Fix the words of a clip, add music, and choose from more caption styles.", art: "words" },
    ],
    outro: KEPT,
  },
  "0.3.1": {
    version: "0.3.1",
    title: "Find it again",
    intro: "Your best clips are easier to gather, dress up and find.",
    items: [
      { heading: "Favourites and collections", body: "Star the clips you love and gather them into collections of your own.", art: "collections" },
      { heading: "B-roll and music in clips", body: "A clip can cut away to other footage and carry a track under the words.", art: "broll" },
      { heading: "Find it faster", body: "Search finds a clip by what is said in it.", art: "search" },
    ],
    outro: SAME,
  },
  "0.3.2": {
    version: "0.3.2",
    title: "Your brand, more than once",
    intro: "Keep a look for each channel you post to.",
    items: [
      { heading: "More than one brand kit", body: "Make a kit per channel and choose one per project.", art: "kits" },
      { heading: "Any highlight colour", body: "Pick any colour for the words and marks, not only the ones offered.", art: "colour" },
      { heading: "The line over the opening", body: "A clip can open with a line of text that says why to watch.", art: "hook" },
      { heading: "B-roll with nothing to set up", body: "Tovu finds footage to cut away to by itself.", art: "broll" },
      { heading: "Light or dark, with your computer", body: "Tovu follows your computer's light or dark look.", art: "auto" },
      { heading: "Post to TikTok", body: "TikTok joins the places you can post to.", art: "post" },
    ],
    outro: SAME,
  },
  "0.3.6": {
    version: "0.3.6",
    title: "Each video keeps its own choices",
    intro: "Changing one video's look leaves the others as they were.",
    items: [{ heading: "Hook, B-roll and zoom are each video's own", body: "The opening line, cutaways and zooms you set apply to that video alone." }],
    outro: SAME,
  },
  "0.3.7": {
    version: "0.3.7",
    title: "Clearer when something goes wrong",
    intro: "When something can't be done, Tovu now says why.",
    items: [
      { heading: "The words you can change look pressable", body: "Every word you can change is underlined, so you know where to press." },
      { heading: "A failed preview or highlight says why", body: "Instead of stopping quietly, Tovu tells you what went wrong and what to try." },
      { heading: "Very wide video saves on a Mac", body: "Very wide footage is saved without a hitch." },
      { heading: "Made shows your work after a folder move", body: "Move your Tovu folder and Made still finds what you made." },
    ],
    outro: SAME,
  },
  "0.3.8": {
    version: "0.3.8",
    title: "Highlights that make themselves",
    intro: "Tovu can now start on new footage by itself, and a clip's cover is yours to pick.",
    items: [
      {
        heading: "Watch a folder",
        body: "In Settings, under New projects, pick the folder your camera's footage is copied to. While Tovu is open, each new video in it gets a highlight on your usual choices. What is already there is left alone.",
      },
      {
        heading: "Auto pace and length",
        body: "Set up now picks the pace and the length from the video itself, for highlights and for clips. Choose your own any time.",
      },
      {
        heading: "Pick a clip's cover",
        body: "Post has a Cover tab: choose the frame Instagram shows before anyone presses play. The title is on a clip's first three seconds, so a cover from then has it.",
      },
      {
        heading: "Cut the ums",
        body: "In Settings, under New projects, Tovu can take the filler words and long pauses out of new clips. Each cut shows in the editor, where you can put it back.",
        art: "words",
      },
      {
        heading: "Music on the beat",
        body: "A highlight with music cuts on its beats. And the people and animals you feature can have an arrow over them, in the highlight's colour.",
        art: "highlight",
      },
      {
        heading: "A calendar for Post",
        body: "Post's day and time are picked in Tovu's own month and time panel. And when a newer version is out, Tovu says so as it opens, with what changed.",
      },
    ],
    outro: SAME,
  },
};

/** Versions compare part by part as numbers; a missing part counts as -1 (0.3 before 0.3.0). */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) => (v.trim() ? v.trim().split(".").map((p) => Number.parseInt(p, 10) || 0) : []);
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? -1) - (pb[i] ?? -1);
    if (d !== 0) return d;
  }
  return 0;
}

/**
 * What to show after an update: null when nothing is due, "mark" when only the version seen
 * needs saving, else one tour of every entry since the version seen.
 */
export function whatsNewFor(
  settings: { onboarded?: boolean; seenVersion?: string } | null,
  current: string = APP_VERSION,
  releases: Record<string, Release> = RELEASES,
): Release | "mark" | null {
  if (!settings || settings.onboarded !== true) return null;
  const seen = settings.seenVersion ?? "";
  if (seen === current) return null;
  const due = Object.values(releases)
    .filter((r) => compareVersions(r.version, seen) > 0 && compareVersions(r.version, current) <= 0)
    .sort((a, b) => compareVersions(a.version, b.version));
  if (!due.length) return "mark";
  return { ...due[0], version: current, items: due.flatMap((r) => r.items) };
}

/** The running version's own entry, for "What's new". */
export const currentRelease = (current: string = APP_VERSION): Release | null => RELEASES[current] ?? null;
