// What each command does to the things the page keeps on its lines (stores/line.ts): which
// stored thing it changes, and which it reads. A stored thing is named by a key: "clips:<file
// hash>" (a video's clips file), "highlight:<file hash>" (the highlights of a video's runs:
// their scenes and stills), "rating:<run>", "people:<file hash>", "settings:<kind>", "watch",
// "plans", "music", "name:<file hash>" (a project's name), "cut-name:<file hash>:<run>",
// "verdicts:<person>". A key ending in "*" names any thing of its kind, for a command whose
// arguments do not say which one (a scene known by its id), or every thing of its kind for a
// read of them all (`cuts_made`, sent once every highlight's name has settled: `Lines.after`).
//
// The one way: a line opens a turn of its key while its save or read runs (a change turn for a
// save), and call() sends a command of this table only inside the turns it needs: a change
// inside a change turn of the thing it changes, a read inside any turn of each thing it reads
// (a read on the line, or work sent once the line has settled, `Lines.after`). Anything else is
// refused before it reaches the native side (`OffTheLine`), so a change or a read that goes
// around a line fails wherever it is tried, in a test first.
import type { Commands } from "./generated";

type CommandName = keyof Commands;
/** The arguments as the native side declares them (only file hashes and runs are read here). */
type ArgsOf<C extends CommandName> = Commands[C]["args"];

export interface Touches<C extends keyof Commands> {
  /** The stored thing the command changes. */
  changes?: (args: ArgsOf<C>) => string;
  /** The stored things it reads, which must have settled before it goes out. */
  reads?: (args: ArgsOf<C>) => string[];
}

type Table = { [C in CommandName]?: Touches<C> };

/** The keys of the stored things lines hold by video. */
export const clipsKey = (fileHash: string) => `clips:${fileHash}`;
export const highlightKey = (fileHash: string) => `highlight:${fileHash}`;
export const peopleKey = (fileHash: string) => `people:${fileHash}`;
export const cutNameKey = (fileHash: string, runId?: number | null) => `cut-name:${fileHash}:${runId}`;
/** Every highlight's name, for a read of them all. */
export const CUT_NAMES = "cut-name:*";

const clipsOf = (a: { fileHash: string }) => clipsKey(a.fileHash);
const anyHighlight = () => "highlight:*";
const anySettings = () => "settings:*";

/** Every command the page sends that changes or reads a stored thing. */
export const TOUCHES: Table = {
  clips: { reads: (a) => [clipsOf(a)] },
  edit_clip: { changes: clipsOf },
  add_clip: { changes: clipsOf },
  remove_clip: { changes: clipsOf },
  // A suggestion asks the AI for seconds, so it waits beside the clips line once it has settled;
  // its write is the native side's own, of that one clip, under the clips file's lock.
  suggest_hooks: { reads: (a) => [clipsOf(a)] },
  suggest_broll: { reads: (a) => [clipsOf(a)] },
  save_clips: { reads: (a) => (a.fileHash ? [clipsKey(a.fileHash)] : []) },
  premake_clips: { reads: (a) => (a.fileHash ? [clipsKey(a.fileHash)] : []) },
  find_clips: { reads: () => ["people:*"] },
  results: { reads: (a) => [highlightKey(a.fileHash)] },
  recut: { reads: () => [anyHighlight()] },
  add_to_cut: { changes: anyHighlight },
  remove_from_cut: { changes: anyHighlight },
  restore_to_cut: { changes: anyHighlight },
  replace_in_cut: { changes: anyHighlight },
  trim_in_cut: { changes: anyHighlight },
  unmark_in_cut: { changes: anyHighlight },
  remove_still: { changes: anyHighlight },
  restore_still: { changes: anyHighlight },
  restill: { changes: anyHighlight },
  rate_run: { changes: (a) => `rating:${a.runId}` },
  targets: { reads: (a) => [peopleKey(a.fileHash)] },
  add_target: { changes: (a) => peopleKey(a.fileHash) },
  remove_target: { changes: () => "people:*" },
  restore_target: { changes: () => "people:*" },
  run_pipeline: { reads: (a) => (a.fileHash ? [peopleKey(a.fileHash), clipsKey(a.fileHash)] : []) },
  set_match_verdict: { changes: () => "verdicts:*" },
  set_preferences: { changes: anySettings },
  set_clip_style: { changes: anySettings },
  set_brand_kits: { changes: anySettings },
  set_project_kit: { changes: anySettings },
  set_project_style: { changes: anySettings },
  set_advanced: { changes: anySettings },
  set_api_key: { changes: anySettings },
  set_stock_key: { changes: anySettings },
  set_ai_pass: { changes: anySettings },
  delete_ai_account: { changes: anySettings },
  set_watch_folder: { changes: () => "watch" },
  watch_state: { reads: () => ["watch"] },
  set_highlight_post: { changes: () => "plans" },
  highlight_posts: { reads: () => ["plans"] },
  add_music: { changes: () => "music" },
  music_tracks: { reads: () => ["music"] },
  remove_music: { changes: () => "music" },
  rename_project: { changes: (a) => `name:${a.fileHash}` },
  rename_cut: { changes: (a) => cutNameKey(a.fileHash, a.runId) },
  // Every highlight with its name and its files, which a rename moves.
  cuts_made: { reads: () => [CUT_NAMES] },
};

/**
 * Every other command: none changes or reads anything the page keeps on a line (a video's
 * clips, its highlights, people, ratings, names, settings records, the watched folder, the
 * plans, the music list). Each command the native side declares is in this list or in the
 * table, so a new command is placed before it can be sent (commands/stored.test.ts).
 * The settings view is read whole by the settings store after its lines have settled, not in
 * a turn of one kind: it stands here until that read goes on the lines.
 */
export const UNTOUCHED = [
  // The app, its window and the outside world
  "about_this_tovu", "agreement", "health", "window_ready", "taskbar_light", "set_window_icons", "set_dock_icon",
  "report_problem", "share_feedback", "reveal", "open_account_page", "open_known_page", "open_platforms", "open_post",
  "open_upload_page", "connect_claude_desktop", "mcp_setup", "pipeline_available", "cache_size", "clear_cache", "settings",
  // The AI account and the platforms
  "ai_pass_status", "signin_code", "subscribe_ai", "social_connections", "connect_platform", "cancel_connect",
  "disconnect_platform", "post_to_facebook", "post_to_instagram", "post_to_linkedin", "post_to_tiktok", "post_to_youtube",
  "delete_post", "fetch_link",
  // The library: its listing, a project's media, deleting one, the watch folder's scans
  "library", "library_if_changed", "hide_recents", "restore_recents", "note_opened", "delete_project", "clip_projects",
  "reel", "reel_identity", "media", "media_peaks", "prepare_media", "probe_video", "guess_kind", "growing_preview",
  "watch_scan", "watch_done", "watch_finished", "watch_unfinished", "watch_folder_refusal",
  // Runs and what they made, read by their own screens
  "cancel_run", "engine_job", "timeline", "archived_clips", "clip_previews", "broll_looks",
  // Looking for people, and the AI link's own work (marks, holds, proposals, judged sets)
  "detect_people", "people_scan", "people_gallery", "people_at", "find_matches", "target_matches", "clear_verdict",
  "set_verdict", "propose_moments", "proposals", "pending_proposals", "judge_sets", "marks", "add_mark", "move_mark",
  "remove_mark", "hold_clip", "hold_track", "unhold", "untrim", "undo_add", "undo_finish", "set_joins",
  "set_source_range",
] as const satisfies readonly CommandName[];

/** A command of the table sent outside the turns it needs: a fault of the page, refused before it goes out. */
export class OffTheLine extends Error {}

/** The turns open now, by key: how many, and how many of them are changes. */
const turns = new Map<string, { any: number; change: number }>();

/** Opens a turn of a stored thing's line while its work runs; gives the function that closes it. */
export function openTurn(key: string, change: boolean): () => void {
  const turn = turns.get(key) ?? { any: 0, change: 0 };
  turns.set(key, { any: turn.any + 1, change: turn.change + (change ? 1 : 0) });
  let closed = false;
  return () => {
    if (closed) return;
    closed = true;
    const now = turns.get(key)!;
    const next = { any: now.any - 1, change: now.change - (change ? 1 : 0) };
    if (next.any > 0) turns.set(key, next);
    else turns.delete(key);
  };
}

function isOpen(key: string, change: boolean): boolean {
  const has = (turn: { any: number; change: number }) => (change ? turn.change : turn.any) > 0;
  if (!key.endsWith("*")) return !!turns.get(key) && has(turns.get(key)!);
  const kind = key.slice(0, -1);
  for (const [open, turn] of turns) if (open.startsWith(kind) && has(turn)) return true;
  return false;
}

/** Refuses a command of the table sent outside the turns it needs (call() asks before every command). */
export function checkTurns<C extends keyof Commands>(command: C, args: Commands[C]["args"]): void {
  const touches = TOUCHES[command] as Touches<C> | undefined;
  if (!touches) return;
  const changed = touches.changes?.(args);
  if (changed !== undefined && !isOpen(changed, true)) {
    throw new OffTheLine(`“${command}” changes ${changed} and was sent outside its line.`);
  }
  for (const read of touches.reads?.(args) ?? []) {
    if (!isOpen(read, false)) throw new OffTheLine(`“${command}” reads ${read} and was sent before its line settled.`);
  }
}
