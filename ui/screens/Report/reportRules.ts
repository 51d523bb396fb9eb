// What the problem report sheet decides: who can send, what the lines say, and what goes.
import type { ProblemReport } from "../../commands/account";
import type { SettingsView } from "../../commands/settings";
import { aiOn } from "../../stores/settings";

export type ReportKind = "problem" | "idea";

export const MAX_MESSAGE = 3000;
export const CONTACT_ADDRESS = "hello@tovu.app";

const ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isAddress(text: string): boolean {
  return ADDRESS.test(text);
}

export function aiWording(settings: SettingsView | null | undefined): string {
  if (!aiOn(settings)) return "off";
  return settings?.aiVia === "pass" ? "Tovu AI" : "own key";
}

const PLACE_NAMES: Record<string, string> = {
  projects: "Projects",
  library: "Library",
  judge: "Judge",
  arrange: "Arrange",
  project: "A project",
};

/** The opener's own place, else the shell's current place by name. */
export function placeName(where: string | null | undefined, current: string): string {
  if (where) return where;
  return PLACE_NAMES[current] ?? current;
}

export function canSend(message: string, email: string): boolean {
  const address = email.trim();
  return message.trim().length >= 3 && (address === "" || isAddress(address));
}

/** The errors a report carries: only a problem's, and only when the user leaves them in. */
export function errorsToSend(kind: ReportKind, include: boolean, errors: string[]): string[] {
  return kind === "problem" && include ? errors : [];
}

export function whatGoes(email: string, errorCount: number): string {
  let line = "Sends your words";
  if (email.trim()) line += ", your address";
  line += ", your Tovu's version";
  if (errorCount === 1) line += " and its last error";
  else if (errorCount > 1) line += ` and its last ${errorCount} errors`;
  return `${line}. Never your video.`;
}

export function detailsLine(about: { version: string; os: string; arch: string } | null, ai: string, place: string): string {
  const version = about?.version ?? "…";
  const system = about ? `${about.os} ${about.arch}` : "…";
  return `Tovu ${version} · ${system} · AI ${ai} · on ${place}`;
}

export function sentNote(email: string): string {
  const address = email.trim();
  return address ? `A person reads every one. If we need to ask anything, we'll write to ${address}.` : "A person reads every one.";
}

export function failureNote(error: string): string {
  return `${error} You can also write to ${CONTACT_ADDRESS}.`;
}

export function buildReport(input: {
  kind: ReportKind;
  message: string;
  email: string;
  place: string;
  ai: string;
  include: boolean;
  errors: string[];
}): ProblemReport {
  return {
    kind: input.kind,
    message: input.message.trim(),
    email: input.email.trim(),
    place: input.place,
    ai: input.ai,
    errors: errorsToSend(input.kind, input.include, input.errors),
  };
}

export const KIND_TEXTS: Record<ReportKind, { option: string; heading: string; label: string; placeholder: string }> = {
  problem: {
    option: "A problem",
    heading: "What went wrong?",
    label: "What went wrong",
    placeholder: "What you did, what you expected, and what happened instead.",
  },
  idea: {
    option: "An idea",
    heading: "What would be better?",
    label: "Your idea",
    placeholder: "What you were trying to do, and what would have made it easier.",
  },
};
