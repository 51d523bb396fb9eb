// Names of projects, shared by the name fields of the shell and Made.
import { stem } from "../core/format";

const MAX_NAME = 80;

/** Control characters become blanks; blanks collapse; at most 80 characters. */
export function cleanName(text: string): string {
  const blanked = text.replace(/[\u0000-\u001f\u007f-\u009f]/g, " ").replace(/\s+/g, " ").trim();
  return Array.from(blanked).slice(0, MAX_NAME).join("").trimEnd();
}

/** A name equal to the file name counts as no custom name. */
export function customName(name: string | null | undefined, fileName: string): string | null {
  const clean = cleanName(name ?? "");
  return clean && clean !== fileName ? clean : null;
}

const DOWNLOADED = /^(.*\S)\s+\[[A-Za-z0-9_-]{6,}\]$/;

export function displayName(name: string | null | undefined, fileName: string): string {
  const custom = customName(name, fileName);
  if (custom) return custom;
  const base = stem(fileName);
  const downloaded = DOWNLOADED.exec(base);
  return downloaded ? downloaded[1].replace(/_/g, " ") : base;
}
