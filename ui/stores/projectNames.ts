// Names of projects, shared by the name fields of the shell, the home cards and Made.
import { errorText, stem } from "../core/format";

export const MAX_NAME = 80;

/** Control characters become blanks; blanks collapse; at most 80 characters. */
export function cleanName(text: string): string {
  const blanked = text
    .replace(/\p{Cs}/gu, "")
    .replace(/[\u0000-\u001f\u007f-\u009f]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  return Array.from(blanked).slice(0, MAX_NAME).join("").trimEnd();
}

/** A name equal to the file name counts as no custom name. */
function customName(name: string | null | undefined, fileName: string | null): string | null {
  const clean = cleanName(name ?? "");
  return clean && clean !== fileName ? clean : null;
}

const DOWNLOADED = /^(.*) \[[A-Za-z0-9_-]{6,}\]$/;

/** The name shown: a custom name as it is, else the file name without its extension and
 *  without the bracketed id a downloaded video carries. */
export function displayName(name: string | null | undefined, fileName: string | null): string {
  const custom = customName(name, fileName);
  if (custom || fileName === null) return custom ?? "";
  const base = stem(fileName);
  const downloaded = DOWNLOADED.exec(base);
  return (downloaded && downloaded[1].replace(/_/g, " ").trim()) || base;
}

/**
 * What an edit of the name asks to save: null for nothing, "" to go back to the file
 * name, else the tidied text.
 */
export function nameToSave(typed: string, name: string, fileName: string | null): string | null {
  const text = cleanName(typed);
  if (text === name) return null;
  if (!text || text === fileName) return name === fileName ? null : "";
  return text;
}

/** Where a project's rename failure is kept until said: the bar of that project, or the home. */
export const renamePlace = (fileHash: string) => `name:${fileHash}`;
export const isRenamePlace = (place: string) => place.startsWith("name:");

/** What is shown when a rename fails. */
export const renameFailure = (failure: unknown) => `Tovu couldn't rename it. (${errorText(failure)})`;
