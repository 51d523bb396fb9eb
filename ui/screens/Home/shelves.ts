// What putting a project on a shelf, or taking it off, does to the collections and says.
import {
  addToCollection,
  FAVOURITES_SHELF,
  isFavourite,
  isIn,
  removeFromCollection,
  toggleFavourite,
  type CollectionsChange,
  type CollectionsState,
} from "../../stores/collections";

export interface ShelfMove {
  change: CollectionsChange | null;
  toast: string;
}

export function shelfName(state: CollectionsState, shelf: string): string | null {
  if (shelf === FAVOURITES_SHELF) return "Favourites";
  return state.collections.find((c) => c.id === shelf)?.name ?? null;
}

export function addToShelf(state: CollectionsState, shelf: string, hash: string): ShelfMove | null {
  const name = shelfName(state, shelf);
  if (name === null) return null;
  const there = shelf === FAVOURITES_SHELF ? isFavourite(state, hash) : isIn(state, shelf, hash);
  if (there) return { change: null, toast: `Already in ${name}.` };
  return { change: shelf === FAVOURITES_SHELF ? toggleFavourite(hash) : addToCollection(shelf, hash), toast: `Added to ${name}.` };
}

export function takeOffShelf(state: CollectionsState, shelf: string, hash: string): ShelfMove | null {
  const name = shelfName(state, shelf);
  if (name === null) return null;
  const change: CollectionsChange = shelf === FAVOURITES_SHELF ? (s) => ({ ...s, favourites: s.favourites.filter((h) => h !== hash) }) : removeFromCollection(shelf, hash);
  return { change, toast: `Taken out of ${name}.` };
}

export const startedToast = (name: string) => `${name.trim()} started, with one project in it.`;
export const deletedToast = (name: string | null) => `${name || "The collection"} deleted. Its projects are still here.`;
