// People in a video: the gallery, chosen targets and their matches.
import { call } from "./call";

/** [x0, y0, x1, y1] as fractions of the picture. */
export type Box = [number, number, number, number];

export interface Target {
  id: number;
  [key: string]: unknown;
}

export interface TargetMatch {
  id: number;
  verdict?: string | null;
  [key: string]: unknown;
}

export type PeopleScan = Record<string, unknown>;
export type PeopleAt = Record<string, unknown>;
export type PeopleGallery = Record<string, unknown>;

export const peopleScan = (fileHash: string) => call<PeopleScan>("people_scan", { fileHash });
export const peopleAt = (fileHash: string, tS: number) => call<PeopleAt>("people_at", { fileHash, tS });
export const targets = (fileHash: string) => call<Target[]>("targets", { fileHash });
export const peopleGallery = (fileHash: string, limit: number) => call<PeopleGallery>("people_gallery", { fileHash, limit });
export const addTarget = (fileHash: string, tS: number, boxId: number) => call<number>("add_target", { fileHash, tS, boxId });
export const removeTarget = (id: number) => call<null>("remove_target", { id });
export const targetMatches = (targetId: number) => call<TargetMatch[]>("target_matches", { targetId });
export const setMatchVerdict = (matchId: number, verdict: string) => call<null>("set_match_verdict", { matchId, verdict });
