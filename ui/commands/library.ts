// Projects, results and files: the library, a video's timeline and results, recents,
// reels, renaming and deleting.
import { call, orNull, type ArgsOf, type ResultOf } from "./call";

/** One project of the home list as the native side answers it: a video, a reel or a file only opened. */
export type LibraryAnswer = ResultOf<"library">[number];

/**
 * What the page keeps of a project: what the home's cards and search and the other screens show.
 * The answer counts more (moments, marks, verdicts, a reel's members), which no screen shows.
 */
export type LibraryEntry = Pick<
  LibraryAnswer,
  "fileHash" | "sourceFile" | "name" | "fileName" | "present" | "durationS" | "runCount" | "madeCut" | "cutSeconds" | "stillCount" | "strip" | "stripPath"
> & {
  /** When it was last seen, as `timeKey` gives it: the home orders by it and shows no time. */
  seen: number | null;
};

/** A page of the list: at most `limit` projects, after the one `after` names (newest first). */
export type LibraryPage = ArgsOf<"library">;

export type Timeline = ResultOf<"timeline">;
export type Results = ResultOf<"results">;

/** One run that made a highlight or stills. */
export type CutRow = ResultOf<"cuts_made">[number];

export type Reel = NonNullable<ResultOf<"reel">>;
export type ReelMember = Reel["clips"][number];

export type DeleteReport = ResultOf<"delete_project">;

/** One video's clips, summed up for the lists of projects. */
export type ClipProjectEntry = ResultOf<"clip_projects">[number];

/** The library list (or a page of it) and its tag; `entries` is null when it is still the one `tag` was given with. */
export const libraryIfChanged = (tag: string | null, page: LibraryPage = {}) => call("library_if_changed", { tag, ...page });
/** Every run made, newest first; or a page of them: at most `limit`, older than `beforeRun`. */
export const cuts = (page: ArgsOf<"cuts_made"> = {}) => call("cuts_made", page);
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
