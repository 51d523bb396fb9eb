// The editors' page-wide preferences: the caption styles they offer, the music tracks the
// user starred or hid, and the user's own highlight colours. Read once per page and
// written back whole on every change.
import { STORED } from "../core/storageKeys";
import { readJson, writeJson } from "../core/storage";
import { Store } from "./store";

export const EDITOR_PREFS_KEY = STORED.editorPrefs.key;
export const OWN_COLOURS_KEPT = 6;

export interface EditorPrefs {
  captionStyles: string[];
  musicFavourites: string[];
  musicHidden: string[];
  highlights: string[];
}

export type IdListField = "captionStyles" | "musicFavourites" | "musicHidden";

export const EDITOR_PREFS_DEFAULTS: EditorPrefs = {
  captionStyles: ["bold", "pop", "plain"],
  musicFavourites: [],
  musicHidden: [],
  highlights: [],
};

const HEX = /^#[0-9a-f]{6}$/;

function strings(value: unknown, fallback: string[]): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : fallback.slice();
}

/** Reads stored preferences: a field that is not a list keeps its default. */
export function readEditorPrefs(value: unknown): EditorPrefs {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return { ...EDITOR_PREFS_DEFAULTS };
  const v = value as Record<string, unknown>;
  return {
    captionStyles: strings(v.captionStyles, EDITOR_PREFS_DEFAULTS.captionStyles),
    musicFavourites: strings(v.musicFavourites, []),
    musicHidden: strings(v.musicHidden, []),
    highlights: strings(v.highlights, []).filter((c) => HEX.test(c)).slice(-OWN_COLOURS_KEPT),
  };
}

/** The list with the id added once, or taken out. */
export function withId(list: string[], id: string, on: boolean): string[] {
  const rest = list.filter((x) => x !== id);
  return on ? [...rest, id] : rest;
}

export class EditorPrefsStore extends Store<EditorPrefs> {
  constructor() {
    super(readEditorPrefs(readJson(EDITOR_PREFS_KEY)));
  }

  change(patch: Partial<EditorPrefs>): void {
    this.update(patch);
    writeJson(EDITOR_PREFS_KEY, this.get());
  }

  setId(field: IdListField, id: string, on: boolean): void {
    const list = this.get()[field];
    if (list.includes(id) === on) return;
    this.change({ [field]: withId(list, id, on) });
  }
}
