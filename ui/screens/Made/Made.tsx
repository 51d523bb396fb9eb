// What was made for a video: its made clips, each highlight of its runs and each run's
// stills in one grid, with the notes on what came out short, renaming the current
// highlight, the rating card, and the viewer of made items on a pressed tile.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import * as libraryCommands from "../../commands/library";
import { CUT_NAMES, cutNameKey, highlightKey } from "../../commands/stored";
import { assetUrl } from "../../core/files";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { useRevealWithNote } from "../../widgets/files/useReveal";
import { useStyle } from "../../stores/clipStyle";
import { useAnswers } from "../../stores/useAnswers";
import { styleInForce } from "../Keep/keepClips";
import { useAppStores } from "../../stores/appStores";
import { useSaveFailure } from "../../stores/useSaveFailure";
import { highlightRunOf, stillsRunOf } from "../../stores/projectRules";
import type { FoundClip } from "../../stores/foundClips";
import { LibraryViewer } from "../../widgets/viewer/LibraryViewer";
import { neighboursOf, type PostPlanLike } from "../../widgets/viewer/viewer";
import { folderToShow, madeNotes, madeTiles, rowsFor, tileMeta, type MadeCutRow, type MadeTile } from "./made";
import { RatingCard } from "./RatingCard";
import { startHold, type Hold } from "../startHolds";

export interface MadeProps {
  fileHash: string;
  /** The run chosen to show, or null for the newest. */
  runId: number | null;
  /** A run with a highlight exists or has just finished. */
  hasCut: boolean;
  /** The project's own name, for the viewer. */
  project: string | null;
  onKeep: () => void;
  onSetup: () => void;
  /** Go to Post, at this item's row when one is given. */
  onPost?: (row?: string) => void;
}

const RECUT_NOTE = "The highlight has changes that are not made yet. This is the highlight as it was last made.";

export function Made({ fileHash, runId, hasCut, project, onKeep, onSetup, onPost }: MadeProps) {
  const stores = useAppStores();
  const job = useStore(stores.clipJobs);
  useStore(stores.run); // follows what the engine runs, for Rename
  // A highlight's folder moves only while no job that may not be interrupted runs.
  const renameHold = startHold("rename", fileHash, stores.run, job);
  const { plans } = useStore(stores.highlightPlans);
  // The clip style in force for this video: the shape picked for it over the global style.
  const style = styleInForce(useStyle(stores.clipStyle), useAnswers(fileHash));
  const [clips, setClips] = useState<FoundClip[] | null>(null);
  const [cutsLoaded, setCutsLoaded] = useState(!hasCut);
  const [results, setResults] = useState<libraryCommands.Results | null>(null);
  // The results of the run that wrote the highlight shown: the run read, or the one before a run of stills alone.
  const [cut, setCut] = useState<libraryCommands.Results | null>(null);
  const [stills, setStills] = useState<libraryCommands.Results | null>(null);
  const [rows, setRows] = useState<MadeCutRow[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const [open, setOpen] = useState<MadeTile | null>(null);
  const { note: revealNote, reveal } = useRevealWithNote();
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // The made clips, again whenever the clip job here ends or saves another clip.
  const jobHere = job?.fileHash === fileHash ? job : null;
  const clipsMoment = jobHere ? `${jobHere.running}:${jobHere.savedStartS.length}` : "";
  useEffect(() => {
    // Through the video's clips line: after the edits on their way.
    stores.clips
      .of(fileHash)
      .load()
      .then((view) => live.current && setClips((view?.clips ?? []).filter((c) => !!c.saved)))
      .catch((e) => {
        if (!live.current) return;
        setClips([]);
        setFailure(errorText(e));
      });
  }, [fileHash, clipsMoment, stores.clips]);

  const reading = useRef(0);
  const loadCuts = useCallback(async () => {
    if (!hasCut) {
      setResults(null);
      setCut(null);
      setStills(null);
      setRows([]);
      setCutsLoaded(true);
      return;
    }
    try {
      // Once the video's highlight line and the highlights' names have settled (an edit in the
      // highlight editor, a rename, is written first); an older reading answering later is not shown.
      const asked = ++reading.current;
      // The highlight and the stills are each read from the run that made them.
      const [answer, all, wrote, stillsMade] = await stores.lines.after([highlightKey(fileHash), CUT_NAMES], async () => {
        const [newest, rows] = await Promise.all([libraryCommands.results(fileHash, runId), libraryCommands.cuts()]);
        const cutRun = highlightRunOf(newest);
        const stillsRun = stillsRunOf(newest);
        const runOf = (id: number | null) => (id === null || id === newest.runId ? Promise.resolve(newest) : libraryCommands.results(fileHash, id));
        const [cutMade, stillsFrom] = await Promise.all([runOf(cutRun), stillsRun === cutRun ? null : runOf(stillsRun)]);
        return [newest, rows, cutMade, stillsFrom ?? cutMade] as const;
      });
      if (!live.current || asked !== reading.current) return;
      setResults(answer);
      setCut(wrote);
      setStills(stillsMade);
      setRows(rowsFor(all as unknown as MadeCutRow[], fileHash));
    } catch (e) {
      if (live.current) setFailure(errorText(e));
    } finally {
      if (live.current) setCutsLoaded(true);
    }
  }, [fileHash, runId, hasCut, stores.lines]);
  useEffect(() => {
    void loadCuts();
  }, [loadCuts]);

  const loading = clips === null || !cutsLoaded;
  const planOf = (runId: number): PostPlanLike | null => (plans[runId] ? { ...plans[runId] } : null);
  const tiles = loading ? [] : madeTiles({ fileHash, clips, rows, results, shape: style.format, project, planOf });
  const folder = loading ? null : folderToShow(cut, clips);
  const notes = loading ? [] : madeNotes(stills, clips, cut);
  const viewable = tiles.filter((t) => !t.missing);
  const neighbours = open ? neighboursOf(viewable, open.key, setOpen) : null;

  return (
    <section data-screen="results" className="flex flex-col gap-5 px-10 py-6">
      <header className="flex flex-wrap items-center gap-4">
        <h2 data-testid="made-heading" className="font-display text-4xl uppercase tracking-wide">
          {tiles.length ? `Made ${tiles.length}` : "Made"}
        </h2>
        <span className="flex-1" />
        {!loading && cut?.cutPath && typeof cut.runId === "number" && (
          // One card per run: a rating on its way stays with its own run, and another run's card starts from what that run holds.
          <RatingCard key={cut.runId} runId={cut.runId} rating={cut.userRating ?? null} reasons={cut.userReasons ?? []} onSaved={() => void loadCuts()} />
        )}
        {onPost && tiles.some((t) => t.canPost && !t.missing) && (
          <button type="button" onClick={() => onPost()} className="rounded-full bg-accent px-4 py-2 text-sm text-white">
            Post these
          </button>
        )}
        {folder && (
          <button type="button" title={folder} onClick={() => void reveal(folder, "folder")} className="rounded-full border border-line px-4 py-2 text-sm">
            Show in folder
          </button>
        )}
      </header>
      {revealNote?.from === "folder" && <p className="text-sm text-red-500">{revealNote.text}</p>}
      {failure && <p className="text-sm text-red-500">{failure}</p>}
      {!loading && (
        <>
          {(notes.length > 0 || cut?.needsRecut) && (
            <div data-testid="made-notes" className="flex flex-col gap-1 text-sm">
              {notes.map((n) => (
                <p key={n}>{n}</p>
              ))}
              {cut?.needsRecut && (
                <p>
                  {RECUT_NOTE}{" "}
                  <button type="button" onClick={onKeep} className="font-semibold underline">
                    Make it again on Keep
                  </button>
                </p>
              )}
            </div>
          )}
          {tiles.length === 0 ? (
            <NothingMade onSetup={onSetup} />
          ) : (
            <div className="flex flex-wrap gap-5">
              {tiles.map((tile) => (
                <Tile key={tile.key} tile={tile} fileHash={fileHash} renameHold={renameHold} onOpen={() => setOpen(tile)} onEdit={onKeep} onRenamed={() => void loadCuts()} />
              ))}
            </div>
          )}
        </>
      )}
      {open && neighbours && (
        <LibraryViewer item={open} inProject onPost={onPost && ((item) => onPost(item.key))} onClose={() => setOpen(null)} onOpenProject={() => setOpen(null)} before={neighbours.before} after={neighbours.after} />
      )}
    </section>
  );
}

const TILE_HEIGHT = 200;

interface TileProps {
  tile: MadeTile;
  fileHash: string;
  renameHold: Hold;
  onOpen: () => void;
  onEdit: () => void;
  onRenamed: () => void;
}

function NothingMade({ onSetup }: { onSetup: () => void }) {
  return (
    <div className="flex flex-col items-center gap-3 py-16">
      <p className="text-lg">Nothing made yet</p>
      <button type="button" onClick={onSetup} className="rounded-full bg-accent px-4 py-2 text-white">
        Go to Set up
      </button>
    </div>
  );
}

function Tile({ tile, fileHash, renameHold, onOpen, onEdit, onRenamed }: TileProps) {
  const { lines } = useAppStores();
  const [loadedAspect, setLoadedAspect] = useState<number | null>(null);
  const [naming, setNaming] = useState<string | null>(null);
  // A cut's renames go out one at a time, through its own line, which keeps a failure until said.
  const runId = tile.cut?.runId ?? null;
  const names = useMemo(() => lines.of<null>(cutNameKey(fileHash, runId)), [lines, fileHash, runId]);
  const failure = useSaveFailure(names);
  const renameFailure = failure === null ? null : errorText(failure);
  const cancelled = useRef(false);
  const aspect = loadedAspect ?? tile.aspect;
  const isVideo = tile.kind !== "Stills";
  const video = isVideo && !tile.missing ? assetUrl(tile.video, tile.version) : undefined;
  const kindTag = tile.kind === "Cut" ? "Highlight" : tile.kind;

  const finishRename = async () => {
    const name = (naming ?? "").trim();
    setNaming(null);
    if (cancelled.current || !name || name === tile.name) return;
    try {
      await names.save(async () => {
        await libraryCommands.renameCut(fileHash, name, runId);
        return null;
      });
      onRenamed();
    } catch {
      // said under the tile, now or on return
    }
  };

  return (
    <figure data-tile={tile.key} className="flex flex-col gap-2" style={{ width: Math.round(TILE_HEIGHT * aspect) }}>
      <button
        type="button"
        aria-label={isVideo ? `Play ${tile.name}` : `Look through ${tile.name}`}
        onClick={onOpen}
        className="relative overflow-hidden rounded-xl bg-ink/10"
        style={{ height: TILE_HEIGHT }}
      >
        {video && (
          <video
            src={`${video}#t=1`}
            preload="metadata"
            muted
            playsInline
            className={tile.poster ? "hidden" : "h-full w-full object-cover"}
            onLoadedMetadata={(e) => {
              const v = e.currentTarget;
              if (v.videoWidth && v.videoHeight) setLoadedAspect(v.videoWidth / v.videoHeight);
            }}
          />
        )}
        {tile.poster && <img src={assetUrl(tile.poster)} alt="" className="h-full w-full object-cover" style={{ objectPosition: `${tile.cx * 100}% 50%` }} />}
        <span className="absolute left-2 top-2 rounded-full bg-black/60 px-2 py-0.5 font-mono text-[10px] uppercase tracking-wide text-white">
          {kindTag}
          {tile.posted && " ✓"}
        </span>
      </button>
      <figcaption className="flex flex-col gap-0.5 text-sm">
        {naming !== null ? (
          <input
            aria-label="The highlight's name"
            autoFocus
            value={naming}
            onChange={(e) => setNaming(e.target.value)}
            onBlur={() => void finishRename()}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                e.currentTarget.blur();
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                cancelled.current = true;
                setNaming(null);
              }
            }}
            className="rounded border border-line bg-transparent px-1 font-semibold"
          />
        ) : (
          <span className="truncate font-semibold">{tile.name}</span>
        )}
        <span data-testid="tile-meta" className="text-xs opacity-70">
          {tileMeta(tile, loadedAspect)}
          {tile.current && tile.kind === "Cut" && (
            <>
              {" · "}
              <button type="button" disabled={renameHold.held} title={renameHold.sentence ?? "Also renames its folder"} onClick={() => {
                  cancelled.current = false;
                  setNaming(tile.name);
                }} className="underline disabled:opacity-50">
                Rename
              </button>
              {" · "}
              <button type="button" title="Change its scenes, captions, shape and music" onClick={onEdit} className="underline">
                Edit
              </button>
            </>
          )}
        </span>
        {renameFailure && <span role="alert" className="text-xs text-red-500">{renameFailure}</span>}
      </figcaption>
    </figure>
  );
}
