// Every native command the interface calls, one small wrapper each. Wrappers never
// swallow failures: the caller decides what to show.
import { invoke } from "./bridge";
import { toCamel } from "./camel";

type Args = Record<string, unknown>;
export type ErrorHook = (command: string, failure: unknown) => void;
export type KitSource = () => string | null | undefined;

/** The result of every engine job. "cancelled" and "yielded" are outcomes, not errors. */
export interface EngineOutcome {
  ok: boolean;
  code: number | null;
  detail: string | null;
}

let errorHook: ErrorHook | null = null;
let kitSource: KitSource | null = null;

export function setErrorHook(hook: ErrorHook | null): void {
  errorHook = hook;
}

/** Installed by the brand-kit store: the kit that engine renders should use. */
export function setKitSource(source: KitSource | null): void {
  kitSource = source;
}

function kit(): string | null {
  return (kitSource && kitSource()) || null;
}

export async function invokeLogged<T = unknown>(command: string, args: Args = {}): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (failure) {
    if (errorHook) errorHook(command, failure);
    throw failure;
  }
}

export async function invokeCamel<T = unknown>(command: string, args: Args = {}): Promise<T> {
  return toCamel(await invokeLogged(command, args)) as T;
}

export function snakeKey(key: string): string {
  return key.replace(/[A-Z]/g, (letter) => "_" + letter.toLowerCase());
}

/** Turns the top-level keys of an outgoing record to snake_case; nested values stay. */
export function snakeTop(value: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value)) out[snakeKey(key)] = inner;
  return out;
}

/** Reads the native byte answer of `growing_preview` as a Uint8Array. */
export function asBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  if (typeof value === "string") {
    const raw = atob(value);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  return new Uint8Array(0);
}

export interface GrowingChunk {
  length: number;
  bytes: Uint8Array;
}

export function splitGrowing(value: unknown): GrowingChunk {
  const all = asBytes(value);
  if (all.length < 8) return { length: 0, bytes: new Uint8Array(0) };
  const view = new DataView(all.buffer, all.byteOffset, 8);
  const length = Number(view.getBigUint64(0, true));
  return { length, bytes: all.subarray(8) };
}

const nullable = <T>(value: T | undefined | null): T | null => (value === undefined ? null : value);

interface RenderOptions {
  format?: string | null;
  captions?: string | null;
}

const as = invokeLogged;
const camel = invokeCamel;

export const CommandApi = {
  // Settings, account and this computer
  health: () => camel("health"),
  settings: () => camel("settings"),
  setApiKey: (key: string) => camel("set_api_key", { key }),
  setAiPass: (pass: string) => camel("set_ai_pass", { pass }),
  setStockKey: (key: string) => camel("set_stock_key", { key }),
  aiPassStatus: () => camel("ai_pass_status"),
  setPreferences: (p: Args) => camel("set_preferences", { ...p }),
  setAdvanced: (a: Args) => camel("set_advanced", { advanced: snakeTop(a) }),
  setClipStyle: (s: Args) => camel("set_clip_style", { style: snakeTop(s) }),
  setProjectStyle: (hash: string, style: Args, clear = false) =>
    camel("set_project_style", { fileHash: hash, style, clear }),
  setBrandKits: (kits: Args[], mainName: string) =>
    camel("set_brand_kits", { kits: kits.map(snakeTop), mainName }),
  setProjectKit: (hash: string, kitId: string) => camel("set_project_kit", { fileHash: hash, kit: kitId }),
  signinCode: (code: string) => camel("signin_code", { code }),
  subscribeAi: (email?: string | null) => camel("subscribe_ai", { signIn: true, email: nullable(email) }),
  openAccountPage: () => as("open_account_page"),
  deleteAiAccount: () => camel("delete_ai_account"),
  openStockKeyPage: () => as("open_known_page", { which: "stock-key" }),
  openYouTubeTerms: () => as("open_known_page", { which: "youtube-terms" }),
  openGoogleAccess: () => as("open_known_page", { which: "google-access" }),
  openChangelog: () => as("open_known_page", { which: "changelog" }),
  aboutThisTovu: () => as("about_this_tovu"),
  reportProblem: (report: Args) => as("report_problem", report),
  shareFeedback: () => as("share_feedback"),
  mcpSetup: () => as("mcp_setup"),
  connectClaudeDesktop: () => as("connect_claude_desktop"),
  cacheSize: () => as<number>("cache_size"),
  clearCache: () => as<number>("clear_cache"),

  // Watch folder, library and projects
  watchState: () => as("watch_state"),
  setWatchFolder: (folder: string | null) => camel("set_watch_folder", { folder }),
  watchFolderRefusal: (folder: string) => as<string | null>("watch_folder_refusal", { folder }),
  watchScan: () => as<string[]>("watch_scan"),
  watchDone: (path: string) => as("watch_done", { path }),
  restoreRecents: (hashes: string[], setUp = false) =>
    camel("restore_recents", { fileHashes: hashes, setUp }),
  hideRecents: (hashes: string[]) => camel("hide_recents", { fileHashes: hashes }),
  deleteProject: (hash: string, trashMade: boolean) =>
    camel("delete_project", { fileHash: hash, trashMade }),
  renameProject: (hash: string, name: string) => camel("rename_project", { fileHash: hash, name }),
  renameCut: (hash: string, name: string, runId?: number | null) =>
    as("rename_cut", { fileHash: hash, name, runId: nullable(runId) }),
  library: () => camel("library"),
  cuts: () => camel("cuts_made"),
  noteOpened: (hash: string, sourceFile: string, durationS: number) =>
    as("note_opened", { fileHash: hash, sourceFile, durationS }),
  timeline: (hash: string) => camel("timeline", { fileHash: hash }),
  results: (hash: string, runId?: number | null) => camel("results", { fileHash: hash, runId: nullable(runId) }),
  reel: (hash: string) => camel("reel", { fileHash: hash }),
  reelIdentity: (hashes: string[]) => as<string>("reel_identity", { hashes }),
  clipProjects: () => as("clip_projects"),
  archivedClips: () => as("archived_clips"),
  reveal: (path: string) => as("reveal", { path }),
  revealNearest: (path: string) => as("reveal", { path, nearest: true }),

  // Media and engine jobs
  probeVideo: (path: string) => camel("probe_video", { path }),
  media: (hash: string) => camel("media", { fileHash: hash }),
  growingPreview: async (hash: string, offset: number, max: number) =>
    splitGrowing(await as("growing_preview", { fileHash: hash, offset, max })),
  prepareMedia: (paths: string[], force = false) => as<EngineOutcome>("prepare_media", { paths, force }),
  runPipeline: (args: Args) => as<EngineOutcome>("run_pipeline", { ...args, kit: kit() }),
  cancelRun: () => as("cancel_run"),
  guessKind: (paths: string[]) => as("guess_kind", { paths }),
  findClips: (paths: string[], ask?: Args | null) => as<EngineOutcome>("find_clips", { paths, ask: nullable(ask) }),
  saveClips: (paths: string[], ranks: number[], opts?: RenderOptions | null, hash?: string | null) =>
    as<EngineOutcome>("save_clips", {
      paths,
      ranks,
      format: nullable(opts?.format),
      captions: nullable(opts?.captions),
      fileHash: nullable(hash),
      kit: kit(),
    }),
  premakeClips: (paths: string[], ranks: number[], opts?: RenderOptions | null, hash?: string | null) =>
    as<EngineOutcome>("premake_clips", {
      paths,
      ranks,
      format: nullable(opts?.format),
      captions: nullable(opts?.captions),
      kit: kit(),
      fileHash: nullable(hash),
    }),
  fetchLink: (url: string, update = false) => as<EngineOutcome>("fetch_link", { url, update }),
  detectPeople: (paths: string[], fromS: number) => as<EngineOutcome>("detect_people", { paths, fromS }),
  findMatches: (targetId: number, count: number) => as<EngineOutcome>("find_matches", { targetId, count }),
  restill: (stillId: number) => as<EngineOutcome>("restill", { stillId }),
  recut: (runId: number, look?: unknown) => as<EngineOutcome>("recut", { runId, look: nullable(look), kit: kit() }),
  proposeMoments: (paths: string[], count: number) => camel("propose_moments", { paths, count }),

  // Clips, cut and stills
  clips: (hash: string) => as("clips", { fileHash: hash }),
  editClip: (hash: string, startS: number, endS: number, edit: Args) =>
    as("edit_clip", { fileHash: hash, startS, endS, edit }),
  addClip: (hash: string, startS: number, endS: number) => as("add_clip", { fileHash: hash, startS, endS }),
  removeClip: (hash: string, startS: number, endS: number) => as("remove_clip", { fileHash: hash, startS, endS }),
  clipPreviews: (paths: string[]) => as<EngineOutcome>("clip_previews", { paths }),
  suggestHooks: (hash: string, paths: string[], startS: number, endS: number) =>
    as("suggest_hooks", { fileHash: hash, paths, startS, endS }),
  suggestBroll: (hash: string, paths: string[], startS: number, endS: number) =>
    as("suggest_broll", { fileHash: hash, paths, startS, endS }),
  brollLooks: (hash: string, shots: Args[], shape: string) => as("broll_looks", { fileHash: hash, shots, shape }),
  musicTracks: () => as("music_tracks"),
  addMusic: (path: string) => as("add_music", { path }),
  removeMusic: (id: string) => as("remove_music", { id }),
  addToCut: (runId: number, startS: number, endS: number) => as<number>("add_to_cut", { runId, startS, endS }),
  removeFromCut: (id: number) => as("remove_from_cut", { id }),
  restoreToCut: (id: number) => as("restore_to_cut", { id }),
  replaceInCut: (id: number) => as<number>("replace_in_cut", { id }),
  trimInCut: (id: number, startS: number, endS: number) => as("trim_in_cut", { id, startS, endS }),
  unmarkInCut: (id: number) => as("unmark_in_cut", { id }),
  undoAdd: (id: number) => as("undo_add", { id }),
  untrim: (id: number) => as("untrim", { id }),
  undoFinish: (runId: number) => as("undo_finish", { runId }),
  removeStill: (id: number) => as("remove_still", { id }),
  restoreStill: (id: number) => as("restore_still", { id }),
  rateRun: (runId: number, rating: number | null, reasons: string[]) => as("rate_run", { runId, rating, reasons }),
  proposals: (hash: string) => camel("proposals", { fileHash: hash }),
  pendingProposals: () => camel("pending_proposals"),
  judgeSets: () => camel("judge_sets"),
  agreement: () => camel("agreement"),
  setVerdict: (hash: string, batch: number, ordinal: number, verdict: string, range: { startS: number; endS: number }) =>
    as("set_verdict", { fileHash: hash, batch, ordinal, verdict, startS: range.startS, endS: range.endS }),
  clearVerdict: (hash: string, batch: number, ordinal: number) =>
    as("clear_verdict", { fileHash: hash, batch, ordinal }),

  // People
  peopleScan: (hash: string) => camel("people_scan", { fileHash: hash }),
  peopleAt: (hash: string, tS: number) => camel("people_at", { fileHash: hash, tS }),
  targets: (hash: string) => camel("targets", { fileHash: hash }),
  peopleGallery: (hash: string, limit: number) => camel("people_gallery", { fileHash: hash, limit }),
  addTarget: (hash: string, tS: number, boxId: number) => as("add_target", { fileHash: hash, tS, boxId }),
  removeTarget: (id: number) => as("remove_target", { id }),
  targetMatches: (targetId: number) => camel("target_matches", { targetId }),
  setMatchVerdict: (matchId: number, verdict: string) => as("set_match_verdict", { matchId, verdict }),

  // Posting
  socialConnections: () => as("social_connections"),
  openPlatforms: () => as("open_platforms"),
  connectPlatform: (platform: string) => as("connect_platform", { platform }),
  cancelConnect: () => as("cancel_connect"),
  disconnectPlatform: (platform: string) => as("disconnect_platform", { platform }),
  openUploadPage: (platform: string, text?: string | null) =>
    as("open_upload_page", { platform, text: nullable(text) }),
  postToTikTok: (path: string) => as("post_to_tiktok", { path }),
  postToYouTube: (path: string, title: string, description: string, fallbackTitle: string, isPrivate = false) =>
    as("post_to_youtube", { path, title, description, fallbackTitle, private: isPrivate }),
  postToInstagram: (path: string, caption: string, coverMs?: number | null) =>
    as("post_to_instagram", { path, caption, coverMs: nullable(coverMs) }),
  postToFacebook: (path: string, description: string) => as("post_to_facebook", { path, description }),
  postToLinkedIn: (path: string, text: string, title: string) => as("post_to_linkedin", { path, text, title }),
  deletePost: (url: string) => as("delete_post", { url }),
  openPost: (url: string) => as("open_post", { url }),
};

export type CommandApiTable = typeof CommandApi;
