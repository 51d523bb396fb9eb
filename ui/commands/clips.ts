// Found clips: the per-video clips file and the engine jobs that find, preview and save
// clips. The clips commands answer in the clips view, which is camelCase already.
import { call, orNull, type ArgsOf } from "./call";

export interface Clip {
  startS: number;
  endS: number;
  title?: string | null;
  kept?: boolean;
  saved?: { path?: string; [key: string]: unknown } | null;
  post?: { posted?: Record<string, unknown> | null; [key: string]: unknown } | null;
  [key: string]: unknown;
}

export interface ClipsView {
  fileHash?: string;
  clips: Clip[];
  /** The videos the clips were found in. */
  sources?: string[];
  [key: string]: unknown;
}

/** One change to a clip; the keys left out stay as they are. */
export type ClipEdit = ArgsOf<"edit_clip">["edit"];
/** What the clip finder is asked for. */
export type ClipAsk = NonNullable<ArgsOf<"find_clips">["ask"]>;
/** One b-roll shot asked for. */
export type BrollAsk = ArgsOf<"broll_looks">["shots"][number];

export interface RenderOptions {
  format?: string | null;
  captions?: string | null;
}

/** `broll_looks` hands on the engine's own reply: one look per shot asked, by position. */
export interface BrollLooks {
  looks: unknown[];
}

const render = (opts?: RenderOptions | null) => ({ format: orNull(opts?.format), captions: orNull(opts?.captions) });

export const clips = (fileHash: string): Promise<ClipsView | null> => call("clips", { fileHash });
export const editClip = (fileHash: string, startS: number, endS: number, edit: ClipEdit): Promise<ClipsView> =>
  call("edit_clip", { fileHash, startS, endS, edit });
export const suggestHooks = (fileHash: string, paths: string[], startS: number, endS: number): Promise<ClipsView> =>
  call("suggest_hooks", { fileHash, paths, startS, endS });
export const suggestBroll = (fileHash: string, paths: string[], startS: number, endS: number): Promise<ClipsView> =>
  call("suggest_broll", { fileHash, paths, startS, endS });
export const brollLooks = (fileHash: string, shots: BrollAsk[], shape: string): Promise<BrollLooks> =>
  call("broll_looks", { fileHash, shots, shape });
export const findClips = (paths: string[], ask?: ClipAsk | null) => call("find_clips", { paths, ask: orNull(ask) });
export const clipPreviews = (paths: string[]) => call("clip_previews", { paths });
/** `kit` is the brand kit chosen for the project, or null for the main kit. */
export const saveClips = (paths: string[], ranks: number[], opts: RenderOptions | null | undefined, fileHash: string | null | undefined, kit: string | null) =>
  call("save_clips", { paths, ranks, ...render(opts), fileHash: orNull(fileHash), kit });
export const premakeClips = (paths: string[], ranks: number[], opts: RenderOptions | null | undefined, fileHash: string | null | undefined, kit: string | null) =>
  call("premake_clips", { paths, ranks, ...render(opts), kit, fileHash: orNull(fileHash) });
