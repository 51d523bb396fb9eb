// Favourites and named collections of projects, kept in the web view's local storage.
// Every change is a pure function of the state; the store applies it and writes it back.
import { STORED } from "../core/storageKeys";
import { readJson, writeJson } from "../core/storage";
import { foldName } from "../core/format";
import { Store } from "./store";

export const COLLECTIONS_KEY = STORED.collections.key;
export const MAX_COLLECTION_NAME = 40;
export const DEFAULT_COLLECTION_NAME = "New collection";
/** The shelf key of the New collection button as a drop target. */
export const NEW_SHELF = "new";
export const ALL_SHELF = "all";
export const FAVOURITES_SHELF = "favourites";

export interface Collection {
  id: string;
  name: string;
  projects: string[];
}

export interface CollectionsState {
  favourites: string[];
  collections: Collection[];
}

export type CollectionsChange = (state: CollectionsState) => CollectionsState;

export const emptyCollections = (): CollectionsState => ({ favourites: [], collections: [] });

const cut = (text: string, length: number) => Array.from(text).slice(0, length).join("");
const cleanName = (name: string) => cut(name.trim(), MAX_COLLECTION_NAME).trim();

function hashList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const kept = value.filter((h): h is string => typeof h === "string" && h !== "");
  return [...new Set(kept)];
}

/** The stored state, read leniently: what does not fit is left out. */
export function parseCollections(value: unknown): CollectionsState {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return emptyCollections();
  const raw = value as Record<string, unknown>;
  const seen = new Set<string>();
  const collections: Collection[] = [];
  for (const item of Array.isArray(raw.collections) ? raw.collections : []) {
    if (item === null || typeof item !== "object") continue;
    const { id, name, projects } = item as Record<string, unknown>;
    if (typeof id !== "string" || typeof name !== "string" || seen.has(id)) continue;
    const clean = cleanName(name);
    if (!clean) continue;
    seen.add(id);
    collections.push({ id, name: clean, projects: hashList(projects) });
  }
  return { favourites: hashList(raw.favourites), collections };
}

/** A name no other collection has (ignoring case): the name, else with " 2", " 3" and so on. */
function uniqueName(name: string, others: Collection[]): string {
  const base = cleanName(name) || DEFAULT_COLLECTION_NAME;
  const taken = new Set(others.map((c) => foldName(c.name)));
  if (!taken.has(foldName(base))) return base;
  for (let n = 2; ; n++) {
    const suffix = ` ${n}`;
    const candidate = cut(base, MAX_COLLECTION_NAME - suffix.length).trimEnd() + suffix;
    if (!taken.has(foldName(candidate))) return candidate;
  }
}

export function newCollectionId(now = Date.now(), random = Math.random): string {
  const tail = Array.from({ length: 4 }, () => Math.floor(random() * 36).toString(36)).join("");
  return `c${now.toString(36)}${tail}`;
}

const first = (list: string[], hash: string) => [hash, ...list.filter((h) => h !== hash)];
const mapCollection = (state: CollectionsState, id: string, change: (c: Collection) => Collection): CollectionsState => ({
  ...state,
  collections: state.collections.map((c) => (c.id === id ? change(c) : c)),
});

export const isFavourite = (state: CollectionsState, hash: string) => state.favourites.includes(hash);
export const isIn = (state: CollectionsState, id: string, hash: string) =>
  state.collections.some((c) => c.id === id && c.projects.includes(hash));

export const toggleFavourite =
  (hash: string): CollectionsChange =>
  (state) => ({
    ...state,
    favourites: isFavourite(state, hash) ? state.favourites.filter((h) => h !== hash) : first(state.favourites, hash),
  });

export const addCollection =
  (id: string, name: string, projects: string[] = []): CollectionsChange =>
  (state) => ({
    ...state,
    collections: [...state.collections, { id, name: uniqueName(name, state.collections), projects: hashList(projects) }],
  });

export const renameCollection =
  (id: string, name: string): CollectionsChange =>
  (state) => {
    const clean = cleanName(name);
    const own = state.collections.find((c) => c.id === id);
    if (!clean || !own) return state;
    const others = state.collections.filter((c) => c.id !== id);
    const next = foldName(clean) === foldName(own.name) ? clean : uniqueName(clean, others);
    return mapCollection(state, id, (c) => ({ ...c, name: next }));
  };

export const deleteCollection =
  (id: string): CollectionsChange =>
  (state) => ({ ...state, collections: state.collections.filter((c) => c.id !== id) });

export const addToCollection =
  (id: string, hash: string): CollectionsChange =>
  (state) =>
    mapCollection(state, id, (c) => ({ ...c, projects: first(c.projects, hash) }));

export const removeFromCollection =
  (id: string, hash: string): CollectionsChange =>
  (state) =>
    mapCollection(state, id, (c) => ({ ...c, projects: c.projects.filter((h) => h !== hash) }));

export const forgetProject =
  (hash: string): CollectionsChange =>
  (state) => ({
    favourites: state.favourites.filter((h) => h !== hash),
    collections: state.collections.map((c) => ({ ...c, projects: c.projects.filter((h) => h !== hash) })),
  });

/** The list with what `before` → `after` added taken out and what it took out put back where it was. */
function listTakenBack(now: string[], before: string[], after: string[]): string[] {
  const added = after.filter((h) => !before.includes(h));
  const next = now.filter((h) => !added.includes(h));
  before.forEach((h, i) => {
    if (!after.includes(h) && !next.includes(h)) next.splice(Math.min(i, next.length), 0, h);
  });
  return next;
}

/**
 * The change that takes back what went from `before` to `after` and nothing else: whatever
 * was changed since (a star, another shelf) stays as it is now.
 */
export const takeBack =
  (before: CollectionsState, after: CollectionsState): CollectionsChange =>
  (now) => {
    const was = (id: string) => before.collections.find((c) => c.id === id);
    const became = (id: string) => after.collections.find((c) => c.id === id);
    const collections = now.collections
      .filter((c) => was(c.id) || !became(c.id))
      .map((c) => {
        const old = was(c.id);
        const made = became(c.id);
        if (!old || !made || old === made) return c;
        return { ...c, name: c.name === made.name ? old.name : c.name, projects: listTakenBack(c.projects, old.projects, made.projects) };
      });
    before.collections.forEach((c, i) => {
      if (!became(c.id) && !collections.some((k) => k.id === c.id)) collections.splice(Math.min(i, collections.length), 0, c);
    });
    return { favourites: listTakenBack(now.favourites, before.favourites, after.favourites), collections };
  };

/** The hashes a shelf shows, or null for all of them. */
export function shelfFilter(state: CollectionsState, shelf: string): string[] | null {
  if (shelf === ALL_SHELF) return null;
  if (shelf === FAVOURITES_SHELF) return state.favourites;
  return state.collections.find((c) => c.id === shelf)?.projects ?? null;
}

export class CollectionsStore extends Store<CollectionsState | null> {
  /** The shelf the home shows, remembered while the page lives. */
  shownShelf = ALL_SHELF;

  constructor() {
    super(null);
  }

  current = (): CollectionsState => {
    let state = this.get();
    if (state === null) {
      state = parseCollections(readJson(COLLECTIONS_KEY));
      this.set(state);
    }
    return state;
  };

  change = (change: CollectionsChange): CollectionsState => {
    const next = change(this.current());
    writeJson(COLLECTIONS_KEY, next);
    this.set(next);
    return next;
  };
}
