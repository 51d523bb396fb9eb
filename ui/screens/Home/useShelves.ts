// The shelves of the projects home as the user works them: the shelf shown (remembered
// while the page lives), stars, collections made, renamed and deleted with an Undo toast,
// and cards dragged onto a shelf.
import { useState } from "react";
import { useFleeting, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import {
  addCollection, ALL_SHELF, deleteCollection, takeBack, FAVOURITES_SHELF, isFavourite, NEW_SHELF, newCollectionId,
  type CollectionsChange, type CollectionsState,
} from "../../stores/collections";
import { addToShelf, deletedToast, shelfName, startedToast, takeOffShelf } from "./shelves";
import { useCardDrag } from "./useCardDrag";

const TOAST_MS = 4200;
const BOUNCE_MS = 700;

interface Toast {
  text: string;
  undo?: () => void;
}

export function useShelves() {
  const { collections } = useAppStores();
  const changeCollections = collections.change;
  const shelves = useStore(collections) ?? collections.current();
  const [shelf, setShelfState] = useState(collections.shownShelf);
  const [naming, setNaming] = useState<{ project: string | null } | null>(null);
  const [bounce, setBounce] = useFleeting<string>(BOUNCE_MS);
  const [toast, setToast] = useFleeting<Toast>(TOAST_MS);

  const setShelf = (next: string) => {
    collections.shownShelf = next;
    setShelfState(next);
  };
  /** Applies a change and shows its toast with an Undo that takes back that change alone. */
  const changeWithUndo = (change: CollectionsChange, text: string, afterUndo?: () => void) => {
    const before: CollectionsState = collections.current();
    const after = changeCollections(change);
    setToast({
      text,
      undo: () => {
        changeCollections(takeBack(before, after));
        afterUndo?.();
        setToast(null);
      },
    });
  };
  const putOnShelf = (target: string, hash: string) => {
    const move = addToShelf(collections.current(), target, hash);
    if (!move) return;
    if (!move.change) return setToast({ text: move.toast });
    changeWithUndo(move.change, move.toast);
    setBounce(target);
  };
  const takeOff = (hash: string) => {
    const move = takeOffShelf(collections.current(), shelf, hash);
    if (move?.change) changeWithUndo(move.change, move.toast);
  };
  const toggleStar = (hash: string) => {
    if (isFavourite(collections.current(), hash)) changeCollections((s) => ({ ...s, favourites: s.favourites.filter((h) => h !== hash) }));
    else {
      changeCollections((s) => ({ ...s, favourites: [hash, ...s.favourites] }));
      setBounce(FAVOURITES_SHELF);
    }
  };
  const create = (name: string, project: string | null) => {
    const id = newCollectionId();
    changeCollections(addCollection(id, name, project ? [project] : []));
    if (project) {
      setBounce(id);
      setToast({ text: startedToast(name) });
    } else setShelf(id);
  };
  const removeCollection = (id: string) => {
    const name = shelfName(collections.current(), id);
    changeWithUndo(deleteCollection(id), deletedToast(name), () => setShelf(id));
    setShelf(ALL_SHELF);
  };

  const { drag, onPointerDown, swallowClick } = useCardDrag((target, hash) => {
    if (target === NEW_SHELF) setNaming({ project: hash });
    else putOnShelf(target, hash);
  });

  /** Takes down the toast, its Undo with it (a change it would undo is past). */
  const dismissToast = () => setToast(null);

  return { shelves, shelf, setShelf, naming, setNaming, bounce, toast, dismissToast, changeWithUndo, putOnShelf, takeOff, toggleStar, create, removeCollection, drag, onPointerDown, swallowClick };
}
