// The projects home: the drop tile, a search field and one card per project with its
// badge, a menu and the delete dialog.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { clipProjects, type ClipProjectEntry, type DeleteReport } from "../../commands/library";
import { listenDrops } from "../../core/events";
import { assetUrl } from "../../core/files";
import { durationLabel } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { removeProjectKeys } from "../../stores/projectAnswers";
import { StripThumbnail } from "../../widgets/StripThumbnail";
import { useAppStores } from "../appStores";
import { DeleteDialog } from "./DeleteDialog";
import { DROP_LINE, DROP_TITLE, dropOutcome } from "./drop";
import { buildRows, deleteMessage, rowBadge, rowSummary, searchRows, type Activity, type Badge, type Row } from "./rows";

const MESSAGE_MS = 6000;
const MAX_TICKS = 40;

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
  const [note, setNote] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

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

  useEffect(
    () =>
      listenDrops((drop) => {
        if (drop.kind !== "drop") {
          setOver(drop.kind === "over");
          return;
        }
        setOver(false);
        const { videos, message: said } = dropOutcome(drop.paths);
        if (videos.length) void stores.places.openPaths(videos);
        setMessage(said);
      }),
    [stores.places],
  );
  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(() => setMessage(null), MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message]);

  const activity: Activity = {
    running: run.running ? (run.job?.fileHash ?? null) : null,
    finding: clipJob?.running && clipJob.kind === "find" ? clipJob.fileHash : null,
    preparing: run.preparing?.fileHash ?? null,
  };
  const rows = useMemo(() => buildRows(entries ?? [], projects).filter((r) => !deleted.has(r.fileHash)), [entries, projects, deleted]);
  const shown = searchRows(rows, search, activity);

  const deletedOne = (row: Row, trashMade: boolean, report: DeleteReport) => {
    removeProjectKeys(row.fileHash);
    stores.clipJobs.dropJobFor(row.fileHash);
    setDeleted((before) => new Set(before).add(row.fileHash));
    setNote(deleteMessage(row.name, trashMade, report));
    setDeleting(null);
    void stores.library.reload();
  };

  return (
    <section data-screen="projects" className="mx-auto flex max-w-6xl flex-col gap-6 p-10">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <h2 className="font-display text-5xl uppercase">Projects</h2>
        {rows.length > 0 && (
          <label className="flex items-center gap-2 rounded-full border border-line px-4 py-2">
            <input
              type="search"
              aria-label="Search projects"
              placeholder="Search projects"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              className="w-56 bg-transparent outline-none"
            />
            <span data-testid="search-count" className="text-xs opacity-60">
              {shown.length} / {rows.length}
            </span>
          </label>
        )}
      </div>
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
      <div className="grid grid-cols-[repeat(auto-fill,minmax(15rem,1fr))] gap-5">
        <button
          type="button"
          data-testid="drop-tile"
          title={DROP_TITLE}
          onClick={() => void stores.places.pickVideos()}
          className={`flex aspect-[4/3] flex-col items-center justify-center gap-2 rounded-2xl border-2 border-dashed p-4 text-center ${over ? "border-accent" : "border-line"}`}
        >
          <span className="font-display text-2xl uppercase">{over ? "Drop it to start" : "Drop a video"}</span>
          <span className="text-xs opacity-70">{DROP_LINE}</span>
        </button>
        {search.trim() && rows.length > 0 && !shown.length && (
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
            onMenu={(open) => setMenuFor(open ? row.fileHash : null)}
            onOpen={() => void stores.places.openProject(row.fileHash, row.path ?? undefined)}
            onDelete={() => {
              setMenuFor(null);
              setDeleting(row);
            }}
          />
        ))}
      </div>
      {message && <p role="status">{message}</p>}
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
  onMenu: (open: boolean) => void;
  onOpen: () => void;
  onDelete: () => void;
}) {
  const { row, badge, busy, menuOpen, onMenu, onOpen, onDelete } = props;
  const [posterFailed, setPosterFailed] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const summary = rowSummary(row);
  const poster = posterFailed ? undefined : assetUrl(row.project?.poster?.path);
  const found = Math.min(row.project?.found ?? 0, MAX_TICKS);
  const kept = row.project?.kept ?? 0;

  const closeMenu = useCallback(() => onMenu(false), [onMenu]);
  useShortcuts("Project menu", menuOpen ? [{ key: "escape", does: "closes the project menu", whileTyping: true, run: closeMenu }] : []);
  useEffect(() => {
    if (!menuOpen) return;
    const outside = (e: PointerEvent) => {
      if (!menu.current?.contains(e.target as Node)) closeMenu();
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [menuOpen, closeMenu]);

  return (
    <article data-testid="project-card" data-hash={row.fileHash} className="group relative flex flex-col gap-2">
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
          <p data-testid="card-name" className="truncate font-semibold">
            {row.name}
          </p>
          <p className="text-xs opacity-70">
            {durationLabel(row.durationS)}
            {summary !== "Nothing yet" && ` · ${summary}`}
          </p>
        </div>
        <span data-testid="card-badge" title={badge.title} className={`shrink-0 rounded-full px-2 py-0.5 text-xs ${TONES[badge.tone]}`}>
          {badge.text}
        </span>
      </div>
      {!busy && (
        <div ref={menu} className="absolute top-2 right-2">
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
            <div role="menu" className="absolute right-0 z-10 mt-1 flex w-48 flex-col rounded-xl border border-line bg-ground py-1 shadow-lg">
              <button type="button" role="menuitem" onClick={onDelete} className="px-3 py-1.5 text-left hover:bg-line/40">
                Delete project…
              </button>
            </div>
          )}
        </div>
      )}
    </article>
  );
}
