// One project on the home page: its poster or strip, the found and kept ticks, its name
// (renamed in place), badge, star and menu.
import { memo, useRef, useState, type CSSProperties } from "react";
import { assetUrl } from "../../core/files";
import { durationLabel } from "../../core/format";
import { KEPT_STYLE } from "../../core/windowed";
import { isFavourite, type CollectionsState } from "../../stores/collections";
import { ProjectNameField } from "../../widgets/names/ProjectNameField";
import { StripThumbnail } from "../../widgets/StripThumbnail";
import { rowBadge, rowDuration, rowSummary, type Activity, type Badge, type Row } from "./rows";
import { CardMenu, type CardActions } from "./CardMenu";

const MAX_TICKS = 40;

const TONES: Record<Badge["tone"], string> = {
  quiet: "bg-line/60 text-ink/70",
  alarm: "bg-red-700 text-white",
  fresh: "bg-accent text-white",
};

// The found clips as a row of ticks, the kept ones first in the accent: one element painted
// with a gradient and cut into ticks by a mask, as a card is drawn and let go on every screen
// of a scroll. Both layers are a tick's gap wider than the row, so that n periods cover it and
// the last gap falls outside.
const TICK_GAP = "2px";
const tickStyles = new Map<string, CSSProperties>();
function tickStyle(found: number, kept: number): CSSProperties {
  const key = `${found}/${kept}`;
  let style = tickStyles.get(key);
  if (!style) {
    const edge = `${(Math.min(kept, found) / found) * 100}%`;
    const size = `calc(100% + ${TICK_GAP}) 100%`;
    style = {
      backgroundImage: `linear-gradient(to right, var(--accent) ${edge}, rgb(255 255 255 / 0.6) ${edge})`,
      backgroundSize: size,
      WebkitMaskImage: `repeating-linear-gradient(to right, #000 0 calc(${100 / found}% - ${TICK_GAP}), transparent 0 ${100 / found}%)`,
      WebkitMaskSize: size,
    };
    tickStyles.set(key, style);
  }
  return style;
}

export const Card = memo(function Card(props: {
  row: Row;
  /** Drawn only to keep the keyboard focus while out of the window. */
  kept?: boolean;
  activity: Activity;
  menuOpen: boolean;
  renaming: boolean;
  shelves: CollectionsState;
  shownShelf: string | null;
  actions: CardActions;
}) {
  const { row, kept: keptForFocus = false, activity, menuOpen, renaming, shelves, shownShelf, actions } = props;
  const [posterFailed, setPosterFailed] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const summary = rowSummary(row);
  const badge = rowBadge(row, activity);
  const busy = [activity.running, activity.finding, activity.preparing].includes(row.fileHash);
  const favourite = isFavourite(shelves, row.fileHash);
  const poster = posterFailed ? undefined : assetUrl(row.project?.poster?.path);
  const found = Math.min(row.project?.found ?? 0, MAX_TICKS);
  const kept = row.project?.kept ?? 0;
  const hash = row.fileHash;
  const onOpen = () => actions.open(row);
  const onStar = () => actions.star(hash);

  return (
    <article
      data-testid="project-card"
      data-hash={hash}
      data-windowed-kept={keptForFocus || undefined}
      style={keptForFocus ? KEPT_STYLE : undefined}
      onPointerDown={(e) => actions.pointerDown(row, e)}
      className="group relative flex flex-col gap-2"
    >
      <button type="button" onClick={onOpen} aria-label={`Open ${row.name}`} className="relative flex aspect-[4/3] items-center justify-center overflow-hidden rounded-2xl bg-line/40">
        {poster ? (
          <img src={poster} alt="" onError={() => setPosterFailed(true)} className="h-full w-full object-cover" />
        ) : (
          <StripThumbnail strip={row.entry?.strip ?? null} stripPath={row.entry?.stripPath ?? null} durationS={rowDuration(row)} width={240} height={180} empty="stripes" />
        )}
        {found > 0 && <span className="absolute inset-x-3 bottom-2 h-2" style={tickStyle(found, kept)} aria-hidden />}
      </button>
      {/* The name, its line and the badge are the card too: a press there opens the project
          (the picture's button is the one the keyboard reaches). */}
      <div onClick={() => !renaming && onOpen()} className={`flex items-start justify-between gap-2 ${renaming ? "" : "cursor-pointer"}`}>
        <div className="min-w-0">
          <div data-testid="card-name" className="font-semibold">
            <ProjectNameField
              name={row.entry ? row.entry.name || row.fileName : row.name}
              fileName={row.entry ? row.fileName : null}
              editing={renaming}
              onEditing={(on) => actions.renaming(hash, on)}
              onSave={(name) => actions.rename(hash, name)}
              pressToEdit={false}
            />
          </div>
          {/* Two lines whatever it says, so that every row of cards is one height, as the windowed
              grid takes them; one text, one node, as a card is made and let go each time it
              scrolls into the window and out. */}
          <p className="line-clamp-2 min-h-[2rem] text-xs opacity-70">{summary === "Nothing yet" ? durationLabel(rowDuration(row)) : `${durationLabel(rowDuration(row))} · ${summary}`}</p>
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
        className={`absolute top-2 left-2 rounded-full bg-ground/90 px-2 py-0.5 shadow ${favourite ? "text-accent" : "text-ink"}`}
      >
        {favourite ? "★" : "☆"}
      </button>
      {!busy && (
        <div ref={menu} data-no-drag className="absolute top-2 right-2">
          <button
            type="button"
            aria-label={`More for ${row.name}`}
            aria-expanded={menuOpen}
            onClick={() => actions.menu(hash, !menuOpen)}
            className="rounded-full bg-ground/90 px-2 py-0.5 shadow"
          >
            ⋯
          </button>
          {menuOpen && <CardMenu row={row} favourite={favourite} shelves={shelves} shownShelf={shownShelf} actions={actions} menu={menu} />}
        </div>
      )}
    </article>
  );
});

/** Stands in for a card not drawn yet while the home is scrolled fast: its size, and its picture's place. */
export function CardPlaceholder({ height }: { height: number }) {
  return (
    <div data-windowed-placeholder aria-hidden style={{ height }}>
      <div className="aspect-[4/3] rounded-2xl bg-line/40" />
    </div>
  );
}
