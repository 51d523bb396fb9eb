// The projects home: the drop tile, a search field, the shelves and one card per project
// with its badge, star, menu and the delete dialog.
import { useEffect, useMemo, useRef, useState } from "react";
import { clipProjects, type ClipProjectEntry, type DeleteReport } from "../../commands/library";
import { listenDrops } from "../../core/events";
import { isTyping, modalOpen } from "../../core/shortcuts";
import { assetUrl } from "../../core/files";
import { durationLabel } from "../../core/format";
import { useFleeting, useStore } from "../../core/hooks";
import {
  addCollection,
  ALL_SHELF,
  changeCollections,
  collections,
  deleteCollection,
  FAVOURITES_SHELF,
  forgetProject,
  NEW_SHELF,
  isFavourite,
  isIn,
  newCollectionId,
  renameCollection,
  shelfFilter,
  type CollectionsChange,
  type CollectionsState,
} from "../../stores/collections";
import { clearLink, fetchLink, isPastedLink } from "../../stores/linkFetch";
import { removeProjectKeys } from "../../stores/projectAnswers";
import { renameFailure } from "../../stores/projectNames";
import { ProjectNameField } from "../../widgets/names/ProjectNameField";
import { SearchField } from "../../widgets/search/SearchField";
import { StripThumbnail } from "../../widgets/StripThumbnail";
import { useAppStores } from "../../stores/appStores";
import { DeleteDialog } from "./DeleteDialog";
import { LinkCard, LinkField } from "./Link";
import { DROP_LINE, DROP_TITLE, dropOutcome, LANDED_PICTURES_MS, tilePictures } from "./drop";
import { LANDED_EVENT } from "../Onboarding/Landing";
import { useCardDrag } from "./useCardDrag";
import { useMenuClose } from "./useMenuClose";
import { justMade, workCard } from "./work";
import { addToShelf, deletedToast, shelfName, startedToast, takeOffShelf } from "./shelves";
import { Shelves } from "./Shelves";
import { buildRows, deleteMessage, rowBadge, rowSummary, searchRows, type Activity, type Badge, type Row } from "./rows";
import { samplePicture } from "../../core/pictures";

const MESSAGE_MS = 6000;
const TOAST_MS = 4200;
const BOUNCE_MS = 700;

// The shelf shown is remembered while the page lives.
let shownShelf = ALL_SHELF;

interface Toast {
  text: string;
  undo?: () => void;
}
const MAX_TICKS = 40;

const ITEM = "px-3 py-1.5 text-left hover:bg-line/40";

const TONES: Record<Badge["tone"], string> = {
  quiet: "bg-line/60 text-ink/70",
  alarm: "bg-red-700 text-white",
  fresh: "bg-accent text-white",
};

export function Home() {
  const stores = useAppStores();
  const { entries, loading, homeError } = useStore(stores.library);
  const run = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  const [projects, setProjects] = useState<ClipProjectEntry[]>([]);
  const [search, setSearch] = useState("");
  const [deleted, setDeleted] = useState<Set<string>>(() => new Set());
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<Row | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const [pointed, setPointed] = useState(false);
  const [landed, setLanded] = useFleeting<true>(LANDED_PICTURES_MS);
  const [message, setMessage] = useFleeting<string>(MESSAGE_MS);
  const shelves = useStore(collections) ?? collections.current();
  const [shelf, setShelfState] = useState(shownShelf);
  const [naming, setNaming] = useState<{ project: string | null } | null>(null);
  const [bounce, setBounce] = useFleeting<string>(BOUNCE_MS);
  const [toast, setToast] = useFleeting<Toast>(TOAST_MS);

  const setShelf = (next: string) => {
    shownShelf = next;
    setShelfState(next);
  };
  /** Applies a change and shows its toast with an Undo that brings the whole state back. */
  const changeWithUndo = (change: CollectionsChange, text: string, afterUndo?: () => void) => {
    const before: CollectionsState = collections.current();
    changeCollections(change);
    setToast({
      text,
      undo: () => {
        collections.restore(before);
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

  const clipJobDone = clipJob !== null && !clipJob.running;
  useEffect(() => {
    let live = true;
    clipProjects().then(
      (list) => live && setProjects(list),
      () => live && setProjects([]),
    );
    return () => {
      live = false;
    };
  }, [entries, clipJobDone]);

  useEffect(() => {
    const onLanded = () => setLanded(true);
    window.addEventListener(LANDED_EVENT, onLanded);
    return () => window.removeEventListener(LANDED_EVENT, onLanded);
  }, [setLanded]);

  useEffect(
    () =>
      listenDrops((drop) => {
        if (drop.kind !== "drop") {
          setOver(drop.kind === "over");
          return;
        }
        setOver(false);
        if (drop.paths.length) clearLink();
        const { videos, message: said } = dropOutcome(drop.paths);
        if (videos.length) void stores.places.openPaths(videos);
        setMessage(said);
      }),
    [stores.places],
  );
  const openFetched = (path: string) => void stores.places.openVideoFile(path);
  useEffect(() => {
    const pasted = (e: ClipboardEvent) => {
      if (isTyping(e.target) || modalOpen()) return;
      const text = e.clipboardData?.getData("text") ?? "";
      if (!isPastedLink(text)) return;
      e.preventDefault();
      void fetchLink(text.trim(), (path) => void stores.places.openVideoFile(path));
    };
    document.addEventListener("paste", pasted);
    return () => document.removeEventListener("paste", pasted);
  }, [stores.places]);

  const activity: Activity = {
    running: run.running ? (run.job?.fileHash ?? null) : null,
    finding: clipJob?.running && clipJob.kind === "find" ? clipJob.fileHash : null,
    preparing: run.preparing?.fileHash ?? null,
  };
  const rows = useMemo(() => buildRows(entries ?? [], projects).filter((r) => !deleted.has(r.fileHash)), [entries, projects, deleted]);
  const { waitingToPrepare } = useStore(stores.places);
  const banner = justMade(run, rows, deleted);
  const work = workCard(run, rows, waitingToPrepare);
  const filter = shelfFilter(shelves, shelf);
  const shelfShown = filter === null ? ALL_SHELF : shelf;
  const onShelf = filter === null ? rows : rows.filter((r) => filter.includes(r.fileHash));
  const shown = searchRows(onShelf, search, activity);
  const tiled = tilePictures(landed === true, pointed || over, shown.map((r) => assetUrl(r.project?.poster?.path)));
  const shownName = shelfName(shelves, shelfShown);

  const rename = async (hash: string, name: string) => {
    try {
      setNote(await stores.places.renameProject(hash, name));
    } catch (failure) {
      setNote(renameFailure(failure));
    }
  };

  const deletedOne = (row: Row, trashMade: boolean, report: DeleteReport) => {
    removeProjectKeys(row.fileHash);
    stores.clipJobs.dropJobFor(row.fileHash);
    changeCollections(forgetProject(row.fileHash));
    setDeleted((before) => new Set(before).add(row.fileHash));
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
          hashes={rows.map((r) => r.fileHash)}
          bounce={bounce}
          dragging={drag !== null}
          dragOver={drag?.over ?? null}
          naming={naming}
          onNaming={setNaming}
          onShelf={setShelf}
          onCreate={create}
          onRename={(id, name) => changeCollections(renameCollection(id, name))}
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
      {banner && (
        <div data-testid="just-made" className="flex items-center gap-4 rounded-2xl bg-accent/10 px-5 py-3">
          <span className="font-display text-xl uppercase">Just made</span>
          <span className="min-w-0 flex-1 truncate font-semibold">{banner.name}</span>
          <button
            type="button"
            onClick={() => void stores.places.openMade(banner.run.fileHash, banner.run.sourcePath)}
            className="rounded-full bg-accent px-4 py-1.5 text-white"
          >
            Watch it
          </button>
          <button type="button" aria-label="Dismiss" onClick={() => stores.run.dismissSession()} className="px-2 opacity-70">
            ✕
          </button>
        </div>
      )}
      {work && (
        <button
          type="button"
          data-testid="work-card"
          onClick={() => void stores.places.openProject(work.fileHash, work.path || undefined)}
          className="flex flex-col gap-2 rounded-2xl border border-line px-5 py-3 text-left"
        >
          <span className="text-sm">
            <span className="font-semibold">{work.heading}</span> {work.line}
          </span>
          <span className="truncate font-semibold">{work.name}</span>
          <span className="h-1.5 overflow-hidden rounded-full bg-line">
            <span className="block h-full bg-accent" style={{ width: `${Math.round(work.fraction * 100)}%` }} />
          </span>
          {work.waits && <span className="text-xs opacity-70">{work.waits}</span>}
        </button>
      )}
      <div className="grid grid-cols-[repeat(auto-fill,minmax(15rem,1fr))] gap-5">
        {shelfShown === ALL_SHELF && (
          <div
            data-testid="drop-tile"
            title={DROP_TITLE}
            className={`flex min-h-[14rem] flex-col rounded-2xl border-2 border-dashed ${over ? "border-accent" : "border-line"}`}
            onMouseEnter={() => setPointed(true)}
            onMouseLeave={() => setPointed(false)}
          >
            <button
              type="button"
              onClick={() => void stores.places.pickVideos()}
              className="flex flex-1 flex-col items-center justify-center gap-2 p-4 text-center"
            >
              {tiled.length > 0 && (
                <span data-testid="drop-pictures" className="flex gap-2">
                  {tiled.map((src) => (
                    <img key={src} {...samplePicture(src)} alt="" className="h-16 w-12 rounded-md object-cover shadow" />
                  ))}
                </span>
              )}
              <span className="font-display text-2xl uppercase">{over ? "Drop it to start" : "Drop a video"}</span>
              <span className="text-xs opacity-70">{DROP_LINE}</span>
            </button>
            <LinkField onFetched={openFetched} />
          </div>
        )}
        {shelfShown === ALL_SHELF && <LinkCard />}
        {shelfShown !== ALL_SHELF && !onShelf.length && !search.trim() && (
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
        )}
        {search.trim() && onShelf.length > 0 && !shown.length && (
          <div data-testid="nothing-found" className="flex flex-col items-start gap-2 p-4">
            <p className="font-display text-xl uppercase">Nothing called that</p>
            <p className="text-sm opacity-70">No project matches “{search}”.</p>
            <button type="button" onClick={() => setSearch("")} className="rounded-full border border-line px-3 py-1 text-sm">
              Show them all
            </button>
          </div>
        )}
        {shown.map((row) => (
          <Card
            key={row.fileHash}
            row={row}
            badge={rowBadge(row, activity)}
            busy={[activity.running, activity.finding, activity.preparing].includes(row.fileHash)}
            menuOpen={menuFor === row.fileHash}
            renaming={renaming === row.fileHash}
            onRenaming={(on) => setRenaming(on ? row.fileHash : null)}
            onRename={(name) => rename(row.fileHash, name)}
            favourite={isFavourite(shelves, row.fileHash)}
            collections={shelves.collections.map((c) => ({ id: c.id, name: c.name, has: isIn(shelves, c.id, row.fileHash) }))}
            shownShelf={shelfShown === ALL_SHELF ? null : shownName}
            onStar={() => toggleStar(row.fileHash)}
            onCollection={(id, has) => {
              setMenuFor(null);
              if (has) {
                const move = takeOffShelf(collections.current(), id, row.fileHash);
                if (move?.change) changeWithUndo(move.change, move.toast);
              } else putOnShelf(id, row.fileHash);
            }}
            onNewCollection={() => {
              setMenuFor(null);
              setNaming({ project: row.fileHash });
            }}
            onTakeOut={() => {
              setMenuFor(null);
              takeOff(row.fileHash);
            }}
            onMenu={(open) => setMenuFor(open ? row.fileHash : null)}
            onPointerDown={onPointerDown(row.fileHash, row.name)}
            onOpen={() => {
              if (!swallowClick()) void stores.places.openProject(row.fileHash, row.path ?? undefined);
            }}
            onDelete={() => {
              setMenuFor(null);
              setDeleting(row);
            }}
          />
        ))}
      </div>
      {message && <p role="status">{message}</p>}
      {drag && (
        <div
          aria-hidden
          data-testid="drag-ghost"
          className={`pointer-events-none fixed z-50 rounded-xl bg-ground px-3 py-2 text-sm font-semibold shadow-xl ${drag.over ? "" : "rotate-6"}`}
          style={{ left: drag.x + 8, top: drag.y + 8 }}
        >
          {drag.name}
        </div>
      )}
      {toast && (
        <div role="status" data-testid="home-toast" className="fixed bottom-6 left-1/2 z-30 flex -translate-x-1/2 items-center gap-4 rounded-full bg-ink px-5 py-2 text-ground shadow-lg">
          <span>{toast.text}</span>
          {toast.undo && (
            <button type="button" onClick={toast.undo} className="font-semibold underline">
              Undo
            </button>
          )}
        </div>
      )}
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

function Card(props: {
  row: Row;
  badge: Badge;
  busy: boolean;
  menuOpen: boolean;
  renaming: boolean;
  onRenaming: (on: boolean) => void;
  onRename: (name: string) => Promise<void>;
  favourite: boolean;
  collections: { id: string; name: string; has: boolean }[];
  shownShelf: string | null;
  onStar: () => void;
  onCollection: (id: string, has: boolean) => void;
  onNewCollection: () => void;
  onTakeOut: () => void;
  onMenu: (open: boolean) => void;
  onPointerDown: (e: React.PointerEvent) => void;
  onOpen: () => void;
  onDelete: () => void;
}) {
  const { row, badge, busy, menuOpen, renaming, onRenaming, onRename, favourite, collections: shelves, shownShelf, onStar, onCollection, onNewCollection, onTakeOut, onMenu, onPointerDown, onOpen, onDelete } = props;
  const [posterFailed, setPosterFailed] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const summary = rowSummary(row);
  const poster = posterFailed ? undefined : assetUrl(row.project?.poster?.path);
  const found = Math.min(row.project?.found ?? 0, MAX_TICKS);
  const kept = row.project?.kept ?? 0;

  useMenuClose("Project menu", menuOpen, menu, () => onMenu(false));

  return (
    <article data-testid="project-card" data-hash={row.fileHash} onPointerDown={onPointerDown} className="group relative flex flex-col gap-2">
      <button type="button" onClick={onOpen} aria-label={`Open ${row.name}`} className="relative block aspect-[4/3] overflow-hidden rounded-2xl bg-line/40">
        {poster ? (
          <img src={poster} alt="" onError={() => setPosterFailed(true)} className="h-full w-full object-cover" />
        ) : (
          <span className="flex h-full w-full items-center justify-center">
            <StripThumbnail strip={row.entry?.strip ?? null} stripPath={row.entry?.stripPath ?? null} durationS={row.durationS} width={240} height={180} empty="stripes" />
          </span>
        )}
        {found > 0 && (
          <span className="absolute inset-x-3 bottom-2 flex gap-0.5" aria-hidden>
            {Array.from({ length: found }, (_, i) => (
              <span key={i} className={`h-2 flex-1 rounded-sm ${i < kept ? "bg-accent" : "bg-white/60"}`} />
            ))}
          </span>
        )}
      </button>
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <div data-testid="card-name" className="font-semibold">
            <ProjectNameField
              name={row.entry ? row.entry.name || row.fileName : row.name}
              fileName={row.entry ? row.fileName : null}
              editing={renaming}
              onEditing={onRenaming}
              onSave={onRename}
              pressToEdit={false}
            />
          </div>
          <p className="text-xs opacity-70">
            {durationLabel(row.durationS)}
            {summary !== "Nothing yet" && ` · ${summary}`}
          </p>
        </div>
        <span data-testid="card-badge" title={badge.title} className={`shrink-0 rounded-full px-2 py-0.5 text-xs ${TONES[badge.tone]}`}>
          {badge.text}
        </span>
      </div>
      <button
        type="button"
        aria-label={favourite ? `Take ${row.name} out of Favourites` : `Add ${row.name} to Favourites`}
        aria-pressed={favourite}
        data-no-drag
        onClick={onStar}
        className={`absolute top-2 left-2 rounded-full bg-ground/90 px-2 py-0.5 shadow ${favourite ? "text-accent" : "opacity-80"}`}
      >
        {favourite ? "★" : "☆"}
      </button>
      {!busy && (
        <div ref={menu} data-no-drag className="absolute top-2 right-2">
          <button
            type="button"
            aria-label={`More for ${row.name}`}
            aria-expanded={menuOpen}
            onClick={() => onMenu(!menuOpen)}
            className="rounded-full bg-ground/90 px-2 py-0.5 shadow"
          >
            ⋯
          </button>
          {menuOpen && (
            <div role="menu" className="absolute right-0 z-10 mt-1 flex w-56 flex-col rounded-xl border border-line bg-ground py-1 shadow-lg">
              <button type="button" role="menuitem" onClick={() => { onMenu(false); onStar(); }} className={ITEM}>
                {favourite ? "Unfavourite" : "Favourite"}
              </button>
              {shelves.map((c) => (
                <button key={c.id} type="button" role="menuitemcheckbox" aria-checked={c.has} onClick={() => onCollection(c.id, c.has)} className={ITEM}>
                  <span className="inline-block w-5">{c.has ? "✓" : ""}</span>
                  {c.name}
                </button>
              ))}
              <button type="button" role="menuitem" onClick={onNewCollection} className={ITEM}>
                + New collection…
              </button>
              {shownShelf && (
                <button type="button" role="menuitem" onClick={onTakeOut} className={ITEM}>
                  Take out of {shownShelf}
                </button>
              )}
              <button type="button" role="menuitem" onClick={() => { onMenu(false); onRenaming(true); }} className={ITEM}>
                Rename…
              </button>
              <button type="button" role="menuitem" onClick={onDelete} className={ITEM}>
                Delete project…
              </button>
            </div>
          )}
        </div>
      )}
    </article>
  );
}
