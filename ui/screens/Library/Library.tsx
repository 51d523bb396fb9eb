// The library: everything made, across all projects and newest first, filtered by kind or
// by posted, searched by name, grouped by age, each opened in the viewer.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import { assetUrl } from "../../core/files";
import { frameCoverStyle } from "../../core/frames";
import { agoLabel } from "../../core/format";
import { useSearchText, useStore } from "../../core/hooks";
import { useKeptScroll, useWidth, useWindowedRows } from "../../core/windowed";
import { useRevealWithNote } from "../../widgets/files/useReveal";
import { TabRow } from "../../widgets/ChoiceRows";
import { SearchField } from "../../widgets/search/SearchField";
import { LibraryViewer } from "../../widgets/viewer/LibraryViewer";
import { neighboursOf } from "../../widgets/viewer/viewer";
import { useAppStores } from "../../stores/appStores";
import { useLibraryItems } from "./useLibraryItems";
import { emptyText, FILTERS, folderTail, groupByAge, HEADING_GAP, HEADING_LINE, libraryRows, narrowingSearch, tileLine, TILE_BOXES, TILE_GAP, tileTitle, type Filter, type TileBoxes } from "./library";
import { type LibraryItem } from "./libraryItems";

const KIND_LABEL = { Cut: "Highlight", Clip: "Clip", Stills: "Stills" } as const;
const SHAPE = { Cut: "aspect-video", Clip: "aspect-[9/16]", Stills: "aspect-[3/2]" } as const;
const SHAPE_RATIO = { Cut: 16 / 9, Clip: 9 / 16, Stills: 3 / 2 } as const;

type Register = (key: string, button: HTMLButtonElement | null) => void;

const Tile = memo(function Tile({ item, onOpen, register }: { item: LibraryItem; onOpen: (item: LibraryItem) => void; register: Register }) {
  const [failed, setFailed] = useState(false);
  const poster = failed ? undefined : assetUrl(item.poster);
  const frame = !poster && item.strip && item.stripPath ? frameCoverStyle(item.strip, assetUrl(item.stripPath), item.durationS * 0.1, SHAPE_RATIO[item.kind]) : null;
  return (
    <button
      type="button"
      data-testid="library-tile"
      data-key={item.key}
      data-kind={item.kind}
      aria-label={`${item.kind === "Stills" ? "Look through" : "Play"} ${item.name}`}
      title={tileTitle(item, agoLabel(item.at))}
      ref={(button) => register(item.key, button)}
      onClick={() => onOpen(item)}
      className={`group flex shrink-0 flex-col gap-1.5 text-left ${item.kind === "Clip" ? "w-36" : "w-64"}`}
    >
      <span className={`relative block w-full shrink-0 overflow-hidden rounded-xl bg-line/50 ${SHAPE[item.kind]}`} style={frame ?? undefined}>
        {poster && (
          <img
            src={poster}
            alt=""
            onError={() => setFailed(true)}
            className="h-full w-full object-cover transition-transform group-hover:scale-105"
            style={{ objectPosition: `${(item.posterCx ?? 0.5) * 100}% 50%` }}
          />
        )}
        <span className="absolute left-2 top-2 rounded-full bg-ink/70 px-2 py-0.5 text-[10px] uppercase tracking-wide text-ground">{KIND_LABEL[item.kind]}</span>
      </span>
      <span data-testid="tile-name" className="block w-full truncate text-sm font-semibold">
        {item.name}
      </span>
      <span className={`block w-full truncate text-xs ${item.missing ? "text-red-700" : "opacity-70"}`}>{tileLine(item)}</span>
    </button>
  );
});

// The lines' width before the screen is laid out: the widest the screen's column gets.
const UNMEASURED_WIDTH = 1072;

/** The tiles' sizes as drawn, when any differs from `known`; null when none does or none is drawn. */
function drawnBoxes(drawn: Iterable<HTMLElement>, known: TileBoxes): TileBoxes | null {
  let changed: TileBoxes | null = null;
  for (const tile of drawn) {
    const kind = tile.dataset.kind as keyof TileBoxes | undefined;
    if (!kind || !(kind in known) || !tile.offsetWidth) continue;
    const was = (changed ?? known)[kind];
    if (Math.abs(was.width - tile.offsetWidth) < 1 && Math.abs(was.height - tile.offsetHeight) < 1) continue;
    changed = { ...(changed ?? known), [kind]: { width: tile.offsetWidth, height: tile.offsetHeight } };
  }
  return changed;
}

/**
 * The grouped tiles, drawing only the rows on screen (and some around them): the lines are
 * packed here as the page would wrap them, with the tiles' sizes as drawn once any is.
 * `bring` is given a way to bring a tile not drawn on screen and focus it.
 */
function LibraryRows(props: {
  groups: { heading: string; items: LibraryItem[] }[];
  tiles: MutableRefObject<Map<string, HTMLButtonElement>>;
  register: Register;
  onOpen: (item: LibraryItem) => void;
  bring: MutableRefObject<((key: string) => void) | null>;
}) {
  const { groups, tiles, register, onOpen } = props;
  const list = useRef<HTMLDivElement>(null);
  const width = useWidth(list);
  const [boxes, setBoxes] = useState<TileBoxes>(TILE_BOXES);
  const rows = useMemo(() => libraryRows(groups, width || UNMEASURED_WIDTH, boxes), [groups, width, boxes]);
  const heights = useMemo(() => rows.map((r) => r.height), [rows]);
  const win = useWindowedRows(list, heights);
  const focusAfter = useRef<string | null>(null);
  useLayoutEffect(() => {
    const drawn = drawnBoxes(tiles.current.values(), boxes);
    if (drawn) setBoxes(drawn);
    const key = focusAfter.current;
    if (key && tiles.current.has(key)) {
      focusAfter.current = null;
      tiles.current.get(key)!.focus();
    }
  });
  props.bring.current = (key) => {
    const row = rows.findIndex((r) => r.items?.some((i) => i.key === key));
    if (row < 0) return;
    focusAfter.current = key;
    win.bring(row);
  };
  return (
    <div ref={list} data-testid="library-rows" style={win.style}>
      {rows.slice(win.start, win.end).map((row) =>
        row.items ? (
          <div key={row.key} className="flex flex-wrap items-start gap-5" style={width ? { height: row.height } : { paddingBottom: TILE_GAP }}>
            {row.items.map((item) => (
              <Tile key={item.key} item={item} register={register} onOpen={onOpen} />
            ))}
          </div>
        ) : (
          <div key={row.key} style={{ height: row.height, paddingTop: row.height - HEADING_LINE - HEADING_GAP }}>
            <h3 className="text-xs font-semibold uppercase leading-4 tracking-widest opacity-60">{row.heading}</h3>
          </div>
        ),
      )}
    </div>
  );
}

export function Library() {
  const stores = useAppStores();
  const { entries, loading } = useStore(stores.library);
  const settings = useStore(stores.settings);
  const outputDir = settings?.outputDir || null;
  const { plans } = useStore(stores.highlightPlans);
  const { items, whole, counts, error, tryAgain } = useLibraryItems(entries, loading, outputDir, plans);
  const [filter, setFilter] = useState<Filter>("All");
  const [search, searched, setSearch] = useSearchText();
  const [open, setOpen] = useState<LibraryItem | null>(null);
  const tiles = useRef(new Map<string, HTMLButtonElement>());
  const { note, reveal } = useRevealWithNote();

  const [narrowed] = useState(narrowingSearch);
  const shown = useMemo(() => narrowed(items ?? [], filter, searched), [narrowed, items, filter, searched]);
  const groups = useMemo(() => groupByAge(shown), [shown]);
  const register = useCallback<Register>((key, button) => {
    if (button) tiles.current.set(key, button);
    else tiles.current.delete(key);
  }, []);
  const bringTile = useRef<((key: string) => void) | null>(null);
  useKeptScroll("library", items !== null);
  const neighbours = open ? neighboursOf(shown.filter((i) => !i.missing), open.key, setOpen) : { before: null, after: null };

  const openProject = (item: LibraryItem) => {
    setOpen(null);
    if (item.kind === "Clip") void stores.places.openMade(item.fileHash, item.sourcePath ?? "");
    else if (item.cut) void stores.places.openCut({ fileHash: item.fileHash, sourceFile: item.sourcePath ?? "", runId: item.cut.runId });
  };
  // The tile of what was open takes the focus back, brought on screen first when the viewer
  // moved on to one that is not drawn.
  const closeViewer = () => {
    if (open) {
      const tile = tiles.current.get(open.key);
      if (tile) tile.focus();
      else bringTile.current?.(open.key);
    }
    setOpen(null);
  };

  const failedFirst = error !== null && items === null;
  return (
    <section data-screen="library" className="mx-auto flex max-w-6xl flex-col gap-6 p-10">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div className="flex flex-col gap-1">
          <h2 className="font-display text-5xl uppercase">Library</h2>
          <p className="text-sm opacity-70">
            {failedFirst ? (
              "Could not be read"
            ) : outputDir ? (
              <>
                Everything you've made, saved in{" "}
                <button type="button" title="Show in folder" onClick={() => void reveal(outputDir, "folder")} className="font-mono underline decoration-dotted">
                  {folderTail(outputDir)}
                </button>
              </>
            ) : (
              "Everything you've made"
            )}
          </p>
          {note && (
            <p role="status" className="text-xs text-red-700">
              {note.text}
            </p>
          )}
        </div>
        <SearchField placeholder="Search the library" value={search} onChange={setSearch} found={shown.length} total={whole ? (items?.length ?? 0) : (counts?.All ?? items?.length ?? 0)} />
      </div>
      <TabRow
        label="Show"
        value={filter}
        onChange={setFilter}
        tabs={FILTERS.map((f) => ({
          key: f.key,
          label: (
            <span data-filter={f.key}>
              {f.label} <span className="font-mono text-xs opacity-60">{counts ? counts[f.key] : ""}</span>
            </span>
          ),
        }))}
      />
      {error !== null ? (
        <div data-testid="library-error" className="flex flex-col items-start gap-2">
          <p className="font-display text-xl uppercase">The library could not be read</p>
          <p className="text-sm opacity-70">{error}</p>
          <button type="button" onClick={tryAgain} className="rounded-full border border-line px-3 py-1 text-sm">
            Try again
          </button>
        </div>
      ) : items === null || (!whole && !shown.length) ? (
        <p className="opacity-70">Opening your library…</p>
      ) : !shown.length ? (
        <p data-testid="library-empty" className="font-display text-xl uppercase opacity-70">
          {emptyText(filter, searched, items.length)}
        </p>
      ) : (
        <LibraryRows groups={groups} tiles={tiles} register={register} onOpen={setOpen} bring={bringTile} />
      )}
      {open && (
        <LibraryViewer
          key="viewer"
          item={open}
          onClose={closeViewer}
          onOpenProject={(item) => openProject(item as LibraryItem)}
          onPost={(item) => {
            const { fileHash, sourcePath, postRow } = item as LibraryItem;
            setOpen(null);
            if (postRow) stores.posting.handRow(fileHash, postRow);
            void stores.places.openPost(fileHash, sourcePath ?? "");
          }}
          before={neighbours.before}
          after={neighbours.after}
        />
      )}
    </section>
  );
}
