// A project card's open menu: its star, its collections and what else can be done with the
// project; Escape or a press outside closes it.
import type { RefObject } from "react";
import { isIn, type CollectionsState } from "../../stores/collections";
import type { Row } from "./rows";
import { useMenuClose } from "./useMenuClose";

const ITEM = "px-3 py-1.5 text-left hover:bg-line/40";

/**
 * What a card asks of the home, the project named by its hash or row. One object for every
 * card, the same across renders, so that a card is drawn again only when its own row or
 * state changes, not each time the home scrolls.
 */
export interface CardActions {
  open: (row: Row) => void;
  star: (hash: string) => void;
  menu: (hash: string, open: boolean) => void;
  renaming: (hash: string, on: boolean) => void;
  rename: (hash: string, name: string) => Promise<void>;
  collection: (hash: string, id: string, has: boolean) => void;
  newCollection: (hash: string) => void;
  takeOut: (hash: string) => void;
  remove: (row: Row) => void;
  pointerDown: (row: Row, e: React.PointerEvent) => void;
}

export function CardMenu(props: { row: Row; favourite: boolean; shelves: CollectionsState; shownShelf: string | null; actions: CardActions; menu: RefObject<HTMLDivElement> }) {
  const { row, favourite, shelves, shownShelf, actions, menu } = props;
  const hash = row.fileHash;
  const close = () => actions.menu(hash, false);
  useMenuClose("Project menu", true, menu, close);
  return (
    <div role="menu" className="absolute right-0 z-10 mt-1 flex w-56 flex-col rounded-xl border border-line bg-ground py-1 shadow-lg">
      <button type="button" role="menuitem" onClick={() => { close(); actions.star(hash); }} className={ITEM}>
        {favourite ? "Unfavourite" : "Favourite"}
      </button>
      {shelves.collections.map((c) => {
        const has = isIn(shelves, c.id, hash);
        return (
          // A name with no room to break (a long compound, any script) is cut to the menu, whole in its title.
          <button key={c.id} type="button" role="menuitemcheckbox" aria-checked={has} title={c.name} onClick={() => actions.collection(hash, c.id, has)} className={`${ITEM} flex min-w-0`}>
            <span className="inline-block w-5 shrink-0">{has ? "✓" : ""}</span>
            <span className="min-w-0 truncate">{c.name}</span>
          </button>
        );
      })}
      <button type="button" role="menuitem" onClick={() => actions.newCollection(hash)} className={ITEM}>
        + New collection…
      </button>
      {shownShelf && (
        <button type="button" role="menuitem" onClick={() => actions.takeOut(hash)} className={ITEM}>
          Take out of {shownShelf}
        </button>
      )}
      <button type="button" role="menuitem" onClick={() => { close(); actions.renaming(hash, true); }} className={ITEM}>
        Rename…
      </button>
      <button type="button" role="menuitem" onClick={() => actions.remove(row)} className={ITEM}>
        Delete project…
      </button>
    </div>
  );
}
