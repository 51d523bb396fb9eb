// People in a video: the gallery, chosen targets and their matches.
import { call } from "./call";

/** [x0, y0, x1, y1] as fractions of the picture. */
export type Box = [number, number, number, number];

/** A chosen person or animal, with where it is on screen. */
export interface Target {
  id: number;
  class: string;
  tS: number;
  box?: Box;
  thumb: string | null;
  ready?: boolean;
  shown?: boolean;
  matched: number;
  onScreenS: number;
  spans: [number, number][];
}

/** One place the engine found a target again; "yes" and "no" are the user's answers. */
export interface TargetMatch {
  id: number;
  round: number;
  rank: number;
  tS: number;
  startS?: number;
  endS?: number;
  box?: Box;
  thumb: string | null;
  verdict: string | null;
}

/** How far the look for people has gone: state none, detecting, tracking, embedding or done. */
export interface PeopleScan {
  state: string;
  scanned: number;
}

/** One person or animal found in the video, at its best frame. */
export interface GalleryTile {
  memberHash: string;
  tracklet: number;
  class: string;
  boxId: number;
  tS: number;
  seconds: number;
  heightPx?: number;
  thumb: string | null;
  picked: number | null;
}

export const peopleScan = (fileHash: string): Promise<PeopleScan> => call("people_scan", { fileHash });
export const targets = (fileHash: string): Promise<Target[]> => call("targets", { fileHash });
export const peopleGallery = (fileHash: string, limit: number): Promise<GalleryTile[]> => call("people_gallery", { fileHash, limit });
export const addTarget = (fileHash: string, tS: number, boxId: number) => call("add_target", { fileHash, tS, boxId });
export const removeTarget = (id: number) => call("remove_target", { id });
export const targetMatches = (targetId: number): Promise<TargetMatch[]> => call("target_matches", { targetId });
export const setMatchVerdict = (matchId: number, verdict: string) => call("set_match_verdict", { matchId, verdict });
