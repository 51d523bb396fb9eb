// Projects, results and files: the library, a video's timeline and results, recents,
// reels, renaming and deleting.
import type { FrameStrip } from "../core/frames";
import { call, orNull, type ResultOf } from "./call";

/**
 * One project of the home list: a video, a reel or a file only opened. The answer counts more
 * (moments, marks, verdicts), which no screen shows; the library store keeps only these.
 */
export interface LibraryEntry {
  fileHash: string;
  sourceFile: string;
  name: string;
  fileName: string;
  present: boolean;
  durationS: number | null;
  runCount: number;
  madeCut: boolean;
  cutSeconds: number;
  stillCount: number;
  lastSeen: string | null;
  /** Members of a reel; 0 for a plain video. */
  clips: number;
  strip: (FrameStrip & { path?: string }) | null;
  stripPath: string | null;
}

export type Timeline = ResultOf<"timeline">;
export type Results = ResultOf<"results">;

export interface CutRow {
  fileHash: string;
  runId: number;
  sourceFile: string;
  cutPath?: string | null;
  [key: string]: unknown;
}

export type Reel = NonNullable<ResultOf<"reel">>;
export type ReelMember = Reel["clips"][number];

export type DeleteReport = ResultOf<"delete_project">;

/** One video's clips, summed up for the lists of projects. */
export type ClipProjectEntry = ResultOf<"clip_projects">[number];

/** The library list and its tag; `entries` is null when the list is still the one `tag` was given with. */
export const libraryIfChanged = (tag: string | null): Promise<{ tag: string; entries: LibraryEntry[] | null }> => call("library_if_changed", { tag });
/** Every run made, newest first; or a page of them: at most `limit`, older than `beforeRun`. */
export const cuts = (page: { limit?: number; beforeRun?: number } = {}): Promise<CutRow[]> => call("cuts_made", page);
export const timeline = (fileHash: string) => call("timeline", { fileHash });
export const results = (fileHash: string, runId?: number | null) => call("results", { fileHash, runId: orNull(runId) });
export const restoreRecents = (fileHashes: string[], setUp = false) => call("restore_recents", { fileHashes, setUp });
/** True when the opening was written down, false when there is nothing to write it to. */
export const noteOpened = (fileHash: string, sourceFile: string, durationS: number) => call("note_opened", { fileHash, sourceFile, durationS });
export const deleteProject = (fileHash: string, trashMade: boolean) => call("delete_project", { fileHash, trashMade });
export const renameProject = (fileHash: string, name: string) => call("rename_project", { fileHash, name });
export const renameCut = (fileHash: string, name: string, runId?: number | null) => call("rename_cut", { fileHash, name, runId: orNull(runId) });
export const reel = (fileHash: string) => call("reel", { fileHash });
export const reelIdentity = (hashes: string[]) => call("reel_identity", { hashes });
export const clipProjects = () => call("clip_projects");
/** Answers in the clips view, which is camelCase already. */
export const archivedClips = () => call("archived_clips");
