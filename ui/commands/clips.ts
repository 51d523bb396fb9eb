// Found clips: the per-video clips file and the engine jobs that find, preview and save
// clips. The clips commands answer in the clips view, which is camelCase already.
import { call, KEPT, orNull } from "./call";
import type { EngineOutcome } from "./run";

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

export interface RenderOptions {
  format?: string | null;
  captions?: string | null;
}

export interface BrollAsk {
  [key: string]: unknown;
}

/** `broll_looks` hands on the engine's own reply: one look per shot asked, by position. */
export interface BrollLooks {
  looks: unknown[];
}

const render = (opts?: RenderOptions | null) => ({ format: orNull(opts?.format), captions: orNull(opts?.captions) });

export const clips = (fileHash: string) => call<ClipsView | null>("clips", { fileHash }, KEPT);
export const editClip = (fileHash: string, startS: number, endS: number, edit: Record<string, unknown>) =>
  call<ClipsView>("edit_clip", { fileHash, startS, endS, edit }, KEPT);
export const addClip = (fileHash: string, startS: number, endS: number) => call<ClipsView>("add_clip", { fileHash, startS, endS }, KEPT);
export const removeClip = (fileHash: string, startS: number, endS: number) =>
  call<ClipsView>("remove_clip", { fileHash, startS, endS }, KEPT);
export const suggestHooks = (fileHash: string, paths: string[], startS: number, endS: number) =>
  call<ClipsView>("suggest_hooks", { fileHash, paths, startS, endS }, KEPT);
export const suggestBroll = (fileHash: string, paths: string[], startS: number, endS: number) =>
  call<ClipsView>("suggest_broll", { fileHash, paths, startS, endS }, KEPT);
export const brollLooks = (fileHash: string, shots: BrollAsk[], shape: string) =>
  call<BrollLooks>("broll_looks", { fileHash, shots, shape }, KEPT);
export const findClips = (paths: string[], ask?: Record<string, unknown> | null) =>
  call<EngineOutcome>("find_clips", { paths, ask: orNull(ask) });
export const clipPreviews = (paths: string[]) => call<EngineOutcome>("clip_previews", { paths });
/** `kit` is the brand kit chosen for the project, or null for the main kit. */
export const saveClips = (paths: string[], ranks: number[], opts: RenderOptions | null | undefined, fileHash: string | null | undefined, kit: string | null) =>
  call<EngineOutcome>("save_clips", { paths, ranks, ...render(opts), fileHash: orNull(fileHash), kit });
export const premakeClips = (paths: string[], ranks: number[], opts: RenderOptions | null | undefined, fileHash: string | null | undefined, kit: string | null) =>
  call<EngineOutcome>("premake_clips", { paths, ranks, ...render(opts), kit, fileHash: orNull(fileHash) });
