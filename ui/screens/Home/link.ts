// What the home shows of a download from a link: the field's hint, the bar and the card.
import type { LinkJob } from "../../stores/linkFetch";
import { normaliseLink } from "../../stores/linkFetch";

export const NOT_A_LINK_HINT = "That isn't a link Tovu can read. Paste the whole address, starting https://";
export const RIGHTS_HINT = "Only post clips of videos you have the right to use.";

/** The line under the link field, with its tone; null for none. */
export function linkHint(text: string, job: LinkJob | null): { text: string; tone: "warning" | "quiet" } | null {
  const link = normaliseLink(text);
  if (!link && text.length > 3 && !job?.error) return { text: NOT_A_LINK_HINT, tone: "warning" };
  if (link && !job?.running) return { text: RIGHTS_HINT, tone: "quiet" };
  return null;
}

const nearlyDone = (job: LinkJob) => job.fraction !== null && job.fraction >= 0.99;

/** Whether the bar sweeps instead of filling. */
export const sweeping = (job: LinkJob) => job.fraction === null || (job.fraction === 0 && !job.title) || nearlyDone(job);

/** The title of the field's bar while a download runs. */
export function barTitle(job: LinkJob): string {
  if (job.stage === "tool") return "Getting the link reader…";
  if (job.title) return `${nearlyDone(job) ? "Finishing" : "Downloading"} “${job.title}”`;
  return "Reading the link…";
}

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./i, "");
  } catch {
    return "";
  }
}

/** The link card's label: what it is doing, " · " and the link's host. */
export function cardLabel(job: LinkJob): string {
  const doing = job.stage === "tool" ? "Getting the link reader" : job.title ? (nearlyDone(job) ? "Finishing" : "Downloading") : "Reading the link";
  const host = hostOf(job.url);
  return host ? `${doing} · ${host}` : doing;
}
