// Proposed moments and the user's verdicts on them.
import { call } from "./call";

export interface ProposalEntry {
  batch: string;
  ordinal: number;
  sourceFile: string;
  startS: number;
  endS: number;
  score: number | null;
  band: string | null;
}

export interface PendingProposal {
  fileHash: string;
  sourceFile: string;
  name: string;
  batch: string;
  ordinal: number;
  [key: string]: unknown;
}

export type Verdict = "yes" | "no";

export const proposals = (fileHash: string) => call<ProposalEntry[]>("proposals", { fileHash });
export const pendingProposals = () => call<PendingProposal[]>("pending_proposals");
export const judgeSets = () => call<Record<string, unknown>[]>("judge_sets");
export const agreement = () => call<Record<string, unknown>>("agreement");
/** A proposal is named by its video, its batch (text) and its ordinal within the batch. */
export const setVerdict = (fileHash: string, batch: string, ordinal: number, verdict: Verdict, range: { startS: number; endS: number }) =>
  call<null>("set_verdict", { fileHash, batch, ordinal, verdict, startS: range.startS, endS: range.endS });
export const clearVerdict = (fileHash: string, batch: string, ordinal: number) => call<null>("clear_verdict", { fileHash, batch, ordinal });
