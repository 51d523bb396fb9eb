// Projects, results and files: the library, a video's timeline and results, recents,
// reels, renaming and deleting.
import type { FrameStrip } from "../core/frames";
import { call, KEPT, orNull } from "./call";

/** One project of the home list: a video, a reel or a file only opened. */
export interface LibraryEntry {
  fileHash: string;
  sourceFile: string;
  name: string;
  fileName: string;
  present: boolean;
  durationS: number | null;
  runCount: number;
  segmentCount: number;
  clipCount: number;
  madeCut: boolean;
  cutSeconds: number;
  stillCount: number;
  labelCount: number;
  pendingVerdicts: number;
  verdictsYes: number;
  verdictsNo: number;
  lastSeen: string | null;
  /** Members of a reel; 0 for a plain video. */
  clips: number;
  strip: (FrameStrip & { path?: string }) | null;
  stripPath: string | null;
}

export interface Timeline {
  fileHash: string;
  sourceFile?: string;
  durationS: number;
  runId: number | null;
  segments?: { selected?: unknown; [key: string]: unknown }[];
  [key: string]: unknown;
}

export interface Results {
  runId?: number | null;
  cutPath?: string | null;
  [key: string]: unknown;
}

export interface CutRow {
  fileHash: string;
  runId: number;
  sourceFile: string;
  cutPath?: string | null;
  [key: string]: unknown;
}

export interface ReelMember {
  position: number;
  fileHash: string;
  sourceFile: string;
  name: string;
  present: boolean;
  offsetS: number;
  durationS: number;
  strip: (FrameStrip & { path?: string }) | null;
  stripPath: string | null;
}

export interface Reel {
  fileHash: string;
  name: string;
  durationS: number | null;
  clips: ReelMember[];
}

export interface Renamed {
  name: string;
  moved: boolean;
  note: string | null;
}

export interface DeleteReport {
  copiesFreed: number;
  copiesKept: boolean;
  movedFiles: number;
  movedBytes: number;
  leftFiles: number;
  trashNote: string | null;
}

export interface ClipProjectEntry {
  fileHash: string;
  sources: string[];
  durationS: number | null;
  madeAt: string;
  picker: string;
  found: number;
  kept: number;
  saved: number;
  posted: number;
  poster: { path: string; cx: number; looked: boolean } | null;
  hidden: boolean;
}

export const library = () => call<LibraryEntry[]>("library");
export const cuts = () => call<CutRow[]>("cuts_made");
export const timeline = (fileHash: string) => call<Timeline>("timeline", { fileHash });
export const results = (fileHash: string, runId?: number | null) => call<Results>("results", { fileHash, runId: orNull(runId) });
export const restoreRecents = (fileHashes: string[], setUp = false) => call<null>("restore_recents", { fileHashes, setUp });
export const hideRecents = (fileHashes: string[]) => call<null>("hide_recents", { fileHashes });
/** True when the opening was written down, false when there is nothing to write it to. */
export const noteOpened = (fileHash: string, sourceFile: string, durationS: number) =>
  call<boolean>("note_opened", { fileHash, sourceFile, durationS });
export const deleteProject = (fileHash: string, trashMade: boolean) => call<DeleteReport>("delete_project", { fileHash, trashMade });
export const renameProject = (fileHash: string, name: string) => call<Renamed>("rename_project", { fileHash, name });
export const renameCut = (fileHash: string, name: string, runId?: number | null) =>
  call<string>("rename_cut", { fileHash, name, runId: orNull(runId) });
export const reel = (fileHash: string) => call<Reel | null>("reel", { fileHash });
export const reelIdentity = (hashes: string[]) => call<string>("reel_identity", { hashes });
export const clipProjects = () => call<ClipProjectEntry[]>("clip_projects");
/** Answers in the clips view, which is camelCase already. */
export const archivedClips = () => call<Record<string, unknown>[]>("archived_clips", {}, KEPT);
