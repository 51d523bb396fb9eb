// What a card's presses do on the home: open, star, menu, rename, shelves and delete; and what
// a finished delete leaves.
import type { Dispatch, SetStateAction } from "react";
import type { DeleteReport } from "../../commands/library";
import { assetUrl } from "../../core/files";
import { useSteadyHandlers } from "../../core/hooks";
import { projectDeleted, type AppStores } from "../../stores/app";
import { forgetProject } from "../../stores/collections";
import { renameFailure, renamePlace } from "../../stores/projectNames";
import type { CardActions } from "./CardMenu";
import { deleteMessage, type Row } from "./rows";
import { takeOffShelf } from "./shelves";
import type { useShelves } from "./useShelves";

interface Setters {
  setNote: (note: string | null) => void;
  setMenuFor: (hash: string | null) => void;
  setRenaming: (hash: string | null) => void;
  setDeleting: (row: Row | null) => void;
  setDeleted: Dispatch<SetStateAction<Set<string>>>;
}

export function useCardActions(stores: AppStores, shelving: ReturnType<typeof useShelves>, set: Setters) {
  const { swallowClick, toggleStar, changeWithUndo, putOnShelf, setNaming, takeOff, onPointerDown, dismissToast } = shelving;
  const actions = useSteadyHandlers<CardActions>({
    open: (row) => {
      if (!swallowClick()) void stores.places.openProject(row.fileHash, row.path ?? undefined);
    },
    star: toggleStar,
    menu: (hash, open) => set.setMenuFor(open ? hash : null),
    renaming: (hash, on) => set.setRenaming(on ? hash : null),
    rename: async (hash, name) => {
      try {
        set.setNote(await stores.places.renameProject(hash, name));
      } catch (failure) {
        // Said on the home, or in the project's bar when the user went there meanwhile.
        stores.unsaid.keep(renamePlace(hash), renameFailure(failure));
      }
    },
    collection: (hash, id, has) => {
      set.setMenuFor(null);
      if (has) {
        const move = takeOffShelf(stores.collections.current(), id, hash);
        if (move?.change) changeWithUndo(move.change, move.toast);
      } else putOnShelf(id, hash);
    },
    newCollection: (hash) => {
      set.setMenuFor(null);
      setNaming({ project: hash });
    },
    takeOut: (hash) => {
      set.setMenuFor(null);
      takeOff(hash);
    },
    remove: (row) => {
      set.setMenuFor(null);
      set.setDeleting(row);
    },
    pointerDown: (row, e) => onPointerDown(row.fileHash, row.name, assetUrl(row.project?.poster?.path))(e),
  });

  const deleted = (row: Row, trashMade: boolean, report: DeleteReport) => {
    projectDeleted(stores, row.fileHash);
    stores.collections.change(forgetProject(row.fileHash));
    set.setDeleted((before) => new Set(before).add(row.fileHash));
    dismissToast();
    set.setNote(deleteMessage(row.name, trashMade, report));
    set.setDeleting(null);
    void stores.library.reload();
  };
  return { actions, deleted };
}
