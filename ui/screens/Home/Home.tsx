// The projects home: the drop tile, a search field, the shelves and one card per project
// with its badge, star, menu and the delete dialog.
import { useMemo, useRef, useState } from "react";
import type { DeleteReport } from "../../commands/library";
import { assetUrl } from "../../core/files";
import { useSearchText, useSteadyHandlers, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { ALL_SHELF, forgetProject, renameCollection, shelfFilter } from "../../stores/collections";
import { renameFailure } from "../../stores/projectNames";
import { SearchField } from "../../widgets/search/SearchField";
import { Card, CardPlaceholder } from "./Card";
import type { CardActions } from "./CardMenu";
import { DeleteDialog } from "./DeleteDialog";
import { tilePictures } from "./drop";
import { DropTile } from "./DropTile";
import { EmptyShelf, NothingFound } from "./EmptyShelf";
import { HomeFloating } from "./HomeFloating";
import { HomeNews } from "./HomeNews";
import { drawnWith, useFocusedItem, useKeptScroll, useWholeItems, useWindowed } from "../../core/windowed";
import { buildRows, deleteMessage, searchIndex, type Activity, type Row } from "./rows";
import { shelfName, takeOffShelf } from "./shelves";
import { Shelves } from "./Shelves";
import { useHomeInputs } from "./useHomeInputs";
import { useShelves } from "./useShelves";
import { justMade, workCard } from "./work";

export function Home() {
  const stores = useAppStores();
  const { entries, loading, homeError } = useStore(stores.library);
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
  const [pointed, setPointed] = useState(false);
  const { projects, over, landed, message } = useHomeInputs(stores, entries, clipJob);
  const { shelves, shelf, setShelf, naming, setNaming, bounce, toast, dismissToast, changeWithUndo, putOnShelf, takeOff, toggleStar, create, removeCollection, drag, onPointerDown, swallowClick } = useShelves();
  const openFetched = (path: string) => void stores.places.openVideoFile(path);

  const running = run.running ? (run.job?.fileHash ?? null) : null;
  const finding = clipJob?.running && clipJob.kind === "find" ? clipJob.fileHash : null;
  const preparing = run.preparing?.fileHash ?? null;
  const activity: Activity = useMemo(() => ({ running, finding, preparing }), [running, finding, preparing]);
  const rows = useMemo(() => buildRows((showRecents && entries) || [], projects).filter((r) => !deleted.has(r.fileHash)), [entries, showRecents, projects, deleted]);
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
  const grid = useRef<HTMLDivElement>(null);
  const dropShown = shelfShown === ALL_SHELF;
  const lead = dropShown ? 1 : 0;
  const win = useWindowed(grid, lead + shown.length);
  // The card holding the keyboard focus stays drawn while it is scrolled out of the window.
  const { focused, onFocus, onBlur } = useFocusedItem("data-hash");
  const focusedAt = useMemo(() => (focused ? shown.findIndex((r) => r.fileHash === focused) : -1), [focused, shown]);
  const from = Math.max(0, win.start - lead);
  const { drawn, kept } = drawnWith(shown, from, Math.max(0, win.end - lead), focusedAt);
  // Scrolled fast, the cards coming into the window are drawn a few a frame.
  const whole = useWholeItems(
    (kept ? drawn.filter((r) => r !== kept) : drawn).map((r) => r.fileHash),
    win.onScreen && [win.onScreen[0] - lead - from, win.onScreen[1] - lead - from],
    win.start,
  );
  useKeptScroll("projects", rows.length > 0);
  const tiled = tilePictures(landed === true, pointed || over, pointed || over ? shown.map((r) => assetUrl(r.project?.poster?.path)) : []);
  const shownName = shelfName(shelves, shelfShown);

  const rename = async (hash: string, name: string) => {
    try {
      setNote(await stores.places.renameProject(hash, name));
    } catch (failure) {
      setNote(renameFailure(failure));
    }
  };

  const cardActions = useSteadyHandlers<CardActions>({
    open: (row) => {
      if (!swallowClick()) void stores.places.openProject(row.fileHash, row.path ?? undefined);
    },
    star: toggleStar,
    menu: (hash, open) => setMenuFor(open ? hash : null),
    renaming: (hash, on) => setRenaming(on ? hash : null),
    rename,
    collection: (hash, id, has) => {
      setMenuFor(null);
      if (has) {
        const move = takeOffShelf(stores.collections.current(), id, hash);
        if (move?.change) changeWithUndo(move.change, move.toast);
      } else putOnShelf(id, hash);
    },
    newCollection: (hash) => {
      setMenuFor(null);
      setNaming({ project: hash });
    },
    takeOut: (hash) => {
      setMenuFor(null);
      takeOff(hash);
    },
    remove: (row) => {
      setMenuFor(null);
      setDeleting(row);
    },
    pointerDown: (row, e) => onPointerDown(row.fileHash, row.name, assetUrl(row.project?.poster?.path))(e),
  });

  const deletedOne = (row: Row, trashMade: boolean, report: DeleteReport) => {
    stores.answers.remove(row.fileHash);
    stores.clipJobs.dropJobFor(row.fileHash);
    stores.collections.change(forgetProject(row.fileHash));
    setDeleted((before) => new Set(before).add(row.fileHash));
    dismissToast();
    setNote(deleteMessage(row.name, trashMade, report));
    setDeleting(null);
    void stores.library.reload();
  };

  return (
    <section data-screen="projects" className={`${drag ? "select-none" : ""} mx-auto flex max-w-6xl flex-col gap-6 p-10`}>
      <div className="flex flex-wrap items-end justify-between gap-4">
        <h2 className="font-display text-5xl uppercase">Projects</h2>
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
          whole && row !== kept && !whole.has(row.fileHash) ? (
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
              actions={cardActions}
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
