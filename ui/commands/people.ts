// People in a video: the gallery, chosen targets and their matches.
import { call, type ResultOf } from "./call";

/** A chosen person or animal, with where it is on screen. */
export type Target = ResultOf<"targets">[number];
/** [x0, y0, x1, y1] as fractions of the picture. */
export type Box = Target["box"];
/** One place the engine found a target again; "yes" and "no" are the user's answers. */
export type TargetMatch = ResultOf<"target_matches">[number];
/** How far the look for people has gone: state none, detecting, tracking, embedding or done. */
export type PeopleScan = ResultOf<"people_scan">;
/** One person or animal found in the video, at its best frame. */
export type GalleryTile = ResultOf<"people_gallery">[number];

export const peopleScan = (fileHash: string) => call("people_scan", { fileHash });
export const targets = (fileHash: string) => call("targets", { fileHash });
export const peopleGallery = (fileHash: string, limit: number) => call("people_gallery", { fileHash, limit });
export const addTarget = (fileHash: string, tS: number, boxId: number) => call("add_target", { fileHash, tS, boxId });
export const removeTarget = (id: number) => call("remove_target", { id });
export const targetMatches = (targetId: number) => call("target_matches", { targetId });
export const setMatchVerdict = (matchId: number, verdict: string) => call("set_match_verdict", { matchId, verdict });
