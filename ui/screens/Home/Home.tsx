// The projects home: the drop tile, a search field, the shelves and one card per project
// with its badge, star, menu and the delete dialog.
import { useMemo, useState } from "react";
import { assetUrl } from "../../core/files";
import { useSearchText, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { ALL_SHELF, renameCollection, shelfFilter } from "../../stores/collections";
import { isRenamePlace } from "../../stores/projectNames";
import { useSayKept } from "../../stores/unsaid";
import { HOME_PLACE } from "../../stores/arrivals";
import { SearchField } from "../../widgets/search/SearchField";
import { Card, CardPlaceholder } from "./Card";
import { DeleteDialog } from "./DeleteDialog";
import { tilePictures } from "./drop";
import { DropTile } from "./DropTile";
import { EmptyShelf, NothingFound } from "./EmptyShelf";
import { HomeFloating } from "./HomeFloating";
import { HomeNews } from "./HomeNews";
import { arrivingText, buildRows, searchIndex, type Activity, type Row } from "./rows";
import { shelfName } from "./shelves";
import { Shelves } from "./Shelves";
import { useCardActions } from "./useCardActions";
import { useHomeGrid } from "./useHomeGrid";
import { useHomeInputs } from "./useHomeInputs";
import { useShelves } from "./useShelves";
import { justMade, workCard } from "./work";

const saidOnHome = (place: string) => isRenamePlace(place) || place === HOME_PLACE;

export function Home() {
  const stores = useAppStores();
  const { entries, loading, arriving, homeError } = useStore(stores.library);
  // With recent videos switched off, only the projects with clips are listed.
  const showRecents = useStore(stores.settings)?.showRecents !== false;
  const run = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  const [search, searched, setSearch] = useSearchText();
  const [deleted, setDeleted] = useState<Set<string>>(() => new Set());
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Row | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  // A rename's failure is said here, whichever card or bar asked for it, and what came in unreadable while the user was elsewhere.
  useSayKept(stores.unsaid, saidOnHome, setNote);
  const [pointed, setPointed] = useState(false);
  // The clip projects are read again once the list has arrived whole, not for each page of it.
  const { projects, over, landed, message } = useHomeInputs(stores, arriving ? null : entries, clipJob);
  const shelving = useShelves();
  const { shelves, shelf, setShelf, naming, setNaming, bounce, toast, create, removeCollection, drag } = shelving;
  const { actions, deleted: deletedOne } = useCardActions(stores, shelving, { setNote, setMenuFor, setRenaming, setDeleting, setDeleted });

  const running = run.running ? (run.job?.fileHash ?? null) : null;
  const finding = clipJob?.running && clipJob.kind === "find" ? clipJob.fileHash : null;
  const preparing = run.preparing?.fileHash ?? null;
  const activity: Activity = useMemo(() => ({ running, finding, preparing }), [running, finding, preparing]);
  const rows = useMemo(() => {
    const all = buildRows((showRecents && entries) || [], projects);
    return deleted.size ? all.filter((r) => !deleted.has(r.fileHash)) : all;
  }, [entries, showRecents, projects, deleted]);
  const { waitingToPrepare } = useStore(stores.places);
  const banner = justMade(run, rows, deleted);
  const work = workCard(run, rows, waitingToPrepare);
  const filter = shelfFilter(shelves, shelf);
  const shelfShown = filter === null ? ALL_SHELF : shelf;
  const onShelf = useMemo(() => {
    if (filter === null) return rows;
    const on = new Set(filter);
    return rows.filter((r) => on.has(r.fileHash));
  }, [rows, filter]);
  // The search texts are prepared once per list; typing stays ahead of the filtering.
  const find = useMemo(() => searchIndex(onShelf, activity), [onShelf, activity]);
  const shown = useMemo(() => find(searched), [find, searched]);
  const dropShown = shelfShown === ALL_SHELF;
  const { grid, win, drawn, kept, waiting, onFocus, onBlur } = useHomeGrid(shown, dropShown ? 1 : 0, rows.length > 0);
  const tiled = tilePictures(landed === true, pointed || over, pointed || over ? shown.map((r) => assetUrl(r.project?.poster?.path)) : []);
  const shownName = shelfName(shelves, shelfShown);
  const openFetched = (path: string) => void stores.arrivals.fetched(path);

  return (
    <section data-screen="projects" className={`${drag ? "select-none" : ""} mx-auto flex max-w-6xl flex-col gap-6 p-10`}>
      <div className="flex flex-wrap items-end justify-between gap-4">
        <h2 className="font-display text-5xl uppercase">Projects</h2>
        {/* Beside the heading, so that the cards stay where they are when it goes. */}
        {arriving && rows.length > 0 && (
          <p role="status" data-testid="home-arriving" className="min-w-0 flex-1 self-center text-sm opacity-70">
            {arrivingText(entries?.length ?? 0)}
          </p>
        )}
        {rows.length > 0 && (
          <SearchField placeholder="Search projects" value={search} onChange={setSearch} found={shown.length} total={rows.length} />
        )}
      </div>
      {rows.length > 0 && (
        <Shelves
          state={shelves}
          shelf={shelfShown}
          projects={rows}
          bounce={bounce}
          dragging={drag !== null && !drag.flight}
          dragOver={drag && !drag.flight ? drag.over : null}
          naming={naming}
          onNaming={setNaming}
          onShelf={setShelf}
          onCreate={create}
          onRename={(id, name) => stores.collections.change(renameCollection(id, name))}
          onDelete={removeCollection}
        />
      )}
      {homeError && (
        <p role="alert" data-testid="home-error" className="text-red-700">
          {homeError}
        </p>
      )}
      {loading && !rows.length && <p className="opacity-70">Opening your projects…</p>}
      {note && (
        <p role="status" data-testid="home-note" className="text-sm">
          {note}
        </p>
      )}
      <HomeNews stores={stores} banner={banner} work={work} />
      <div ref={grid} style={win.style} onFocus={onFocus} onBlur={onBlur} className="grid grid-cols-[repeat(auto-fill,minmax(15rem,1fr))] gap-5">
        {dropShown && win.start === 0 && <DropTile stores={stores} over={over} tiled={tiled} onPointed={setPointed} onFetched={openFetched} />}
        {shelfShown !== ALL_SHELF && !onShelf.length && !search.trim() && <EmptyShelf shelf={shelfShown} name={shownName} />}
        {searched.trim() && onShelf.length > 0 && !shown.length && <NothingFound search={searched} onShowAll={() => setSearch("")} />}
        {drawn.map((row) =>
          waiting(row) ? (
            <CardPlaceholder key={row.fileHash} height={win.itemHeight} />
          ) : (
            <Card
              key={row.fileHash}
              row={row}
              kept={row === kept}
              activity={activity}
              menuOpen={menuFor === row.fileHash}
              renaming={renaming === row.fileHash}
              shelves={shelves}
              shownShelf={shelfShown === ALL_SHELF ? null : shownName}
              actions={actions}
            />
          ),
        )}
      </div>
      {message && <p role="status">{message}</p>}
      <HomeFloating drag={drag} toast={toast} />
      {deleting && (
        <DeleteDialog
          fileHash={deleting.fileHash}
          name={deleting.name}
          onClose={() => setDeleting(null)}
          onDeleted={(trashMade, report) => deletedOne(deleting, trashMade, report)}
        />
      )}
    </section>
  );
}
