// Found clips: the per-video clips file and the engine jobs that find, preview and save
// clips. The clips commands answer in the clips view, which is camelCase already; its type is
// the native declaration's (generated.ts).
import { call, orNull, type ArgsOf, type ResultOf } from "./call";

/** A video's clips file as every clip command answers it (the clips view). */
export type ClipsView = ResultOf<"edit_clip">;
/** One clip of the view. */
export type Clip = ClipsView["clips"][number];

/** One change to a clip; the keys left out stay as they are. */
export type ClipEdit = ArgsOf<"edit_clip">["edit"];
/** What the clip finder is asked for. */
export type ClipAsk = NonNullable<ArgsOf<"find_clips">["ask"]>;
/** One b-roll shot asked for. */
export type BrollAsk = ArgsOf<"broll_looks">["shots"][number];

/** How saved clips are rendered: the shape and the captions, each the settings' own when left out. */
export type RenderOptions = Pick<ArgsOf<"save_clips">, "format" | "captions">;

/** `broll_looks` hands on the engine's own reply: one look per shot asked, by position, each as the engine wrote it. */
export type BrollLooks = ResultOf<"broll_looks">;

const render = (opts?: RenderOptions | null) => ({ format: orNull(opts?.format), captions: orNull(opts?.captions) });

export const clips = (fileHash: string) => call("clips", { fileHash });
export const editClip = (fileHash: string, startS: number, endS: number, edit: ClipEdit) => call("edit_clip", { fileHash, startS, endS, edit });
export const suggestHooks = (fileHash: string, paths: string[], startS: number, endS: number) =>
  call("suggest_hooks", { fileHash, paths, startS, endS });
export const suggestBroll = (fileHash: string, paths: string[], startS: number, endS: number) =>
  call("suggest_broll", { fileHash, paths, startS, endS });
export const brollLooks = (fileHash: string, shots: BrollAsk[], shape: string) => call("broll_looks", { fileHash, shots, shape });
export const findClips = (paths: string[], ask?: ClipAsk | null) => call("find_clips", { paths, ask: orNull(ask) });
export const clipPreviews = (paths: string[]) => call("clip_previews", { paths });
/** `kit` is the brand kit chosen for the project, or null for the main kit. */
export const saveClips = (paths: string[], ranks: number[], opts: RenderOptions | null | undefined, fileHash: string | null | undefined, kit: string | null) =>
  call("save_clips", { paths, ranks, ...render(opts), fileHash: orNull(fileHash), kit });
export const premakeClips = (paths: string[], ranks: number[], opts: RenderOptions | null | undefined, fileHash: string | null | undefined, kit: string | null) =>
  call("premake_clips", { paths, ranks, ...render(opts), kit, fileHash: orNull(fileHash) });
