// What the grid says when a shelf is empty or a search finds nothing.
import { FAVOURITES_SHELF } from "../../stores/collections";

export function EmptyShelf({ shelf, name }: { shelf: string; name: string | null }) {
  const shelfShown = shelf;
  const shownName = name;
  return (
    <div data-testid="empty-shelf" className="col-span-full flex flex-col gap-1 p-4">
      {shelfShown === FAVOURITES_SHELF ? (
        <>
          <p className="font-display text-xl uppercase">No favourites yet</p>
          <p className="text-sm opacity-70">Press the star on a project, or drag one onto Favourites above.</p>
        </>
      ) : (
        <>
          <p className="font-display text-xl uppercase">Nothing in {shownName} yet</p>
          <p className="text-sm opacity-70">
            Drag projects from All onto {shownName} above, or add them from a project's ⋯.
          </p>
        </>
      )}
    </div>
  );
}

export function NothingFound({ search, onShowAll }: { search: string; onShowAll: () => void }) {
  return (
    <div data-testid="nothing-found" className="flex flex-col items-start gap-2 p-4">
      <p className="font-display text-xl uppercase">Nothing called that</p>
      <p className="text-sm opacity-70">No project matches “{search}”.</p>
      <button type="button" onClick={onShowAll} className="rounded-full border border-line px-3 py-1 text-sm">
        Show them all
      </button>
    </div>
  );
}
