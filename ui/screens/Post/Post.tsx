// Step 4 of a project: everything of one video that can be posted, as a carousel of rows
// with a week strip to plan them on, and the composer of the chosen row.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import * as libraryCommands from "../../commands/library";
import type { KeepClip } from "../Keep/keepClips";
import { displayName } from "../Keep/keepClips";
import { assetUrl } from "../../core/files";
import { errorText, shortLength, timecode } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { useStyle } from "../../stores/clipStyle";
import { defaultTargets, onStoredPlan, postTags, POSTING_CHANGED, type PlanChange } from "../../stores/postingQueue";
import { autoCaption, newPlan, readPlan, rowOf, setSharedWords, sharedWords, shortName } from "../../stores/postRules";
import { useConnections } from "../../stores/useConnections";
import { useAppStores } from "../../stores/appStores";
import { clipAspect, highlightName, rowsFor, type MadeCutRow } from "../Made/made";
import { VideoPlayer } from "../../widgets/player/VideoPlayer";
import { COVER_FALLBACK_S, inFlight, shortWhen, type Tab } from "./composer";
import { PostComposer } from "./PostComposer";
import {
  activeRows,
  droppedOn,
  footer,
  itemSize,
  oneADay,
  orderRows,
  postableTargets,
  postRequest,
  rowStatus,
  sideRows,
  SIDE_SCALES,
  stripDay,
  summaryHeadline,
  type PostContext,
  type PostRow,
} from "./postScreen";

export interface PostProps {
  fileHash: string;
  sourcePaths: string[];
  /** Go to Keep's clips. */
  onClips: () => void;
  /** Make the highlight; absent when that is not offered. */
  onHighlight?: () => void;
}

interface ShownRow extends PostRow {
  change: (edit: PlanChange) => void;
  name: string;
  caption: string;
}

const NO_CLIPS: KeepClip[] = [];
const CAROUSEL_HEIGHT = 400;
const DRAG_START_PX = 6;
const WHEEL_STEP_MS = 180;

export function Post({ fileHash, sourcePaths, onClips, onHighlight }: PostProps) {
  const stores = useAppStores();
  const run = useStore(stores.run);
  const job = useStore(stores.clipJobs);
  const postingQueue = stores.posting;
  const posting = useStore(postingQueue);
  const style = useStyle();
  const connections = useConnections();
  const clipsStore = stores.clips.of(fileHash);
  const clipsShown = useStore(clipsStore);
  const { plans: cutPlans } = useStore(stores.highlightPlans);
  const [cuts, setCuts] = useState<MadeCutRow[] | null>(null);
  const [clipsFailed, setClipsFailed] = useState(false);
  const clips: KeepClip[] | null = clipsShown.loaded ? ((clipsShown.view?.clips ?? NO_CLIPS) as KeepClip[]) : clipsFailed ? NO_CLIPS : null;
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>("caption");
  const [tags, setTags] = useState(postTags);
  const [aspects, setAspects] = useState<Record<string, number>>({});
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    const reread = () => setTags(postTags());
    window.addEventListener(POSTING_CHANGED, reread);
    return () => window.removeEventListener(POSTING_CHANGED, reread);
  }, []);

  // Highlights, again when a run made something new.
  const runMoment = `${run.finished.find((f) => f.fileHash === fileHash)?.id ?? 0}:${run.result ?? ""}`;
  useEffect(() => {
    libraryCommands
      .cuts()
      .then((all) => {
        if (!live.current) return;
        const mine = rowsFor(all as unknown as MadeCutRow[], fileHash).filter((c) => c.present && !!c.cutPath && c.cutSeconds > 0);
        setCuts(mine);
      })
      .catch((e) => {
        if (!live.current) return;
        setCuts([]);
        setFailure(errorText(e));
      });
  }, [fileHash, runMoment]);

  // Clips, again whenever the clip job here ends or saves another clip.
  const jobHere = job?.fileHash === fileHash ? job : null;
  const clipsMoment = jobHere ? `${jobHere.running}:${jobHere.savedStartS.length}` : "";
  useEffect(() => {
    clipsStore.load().then(
      () => setClipsFailed(false),
      (e) => {
        if (!live.current) return;
        setClipsFailed(true);
        setFailure(errorText(e));
      },
    );
  }, [clipsStore, clipsMoment]);

  // A plan change shows at once; its clips store or the highlight plans write it in turn.
  const failed = useCallback((e: unknown) => live.current && setFailure(errorText(e)), []);
  const changeClip = useCallback((clip: KeepClip, edit: PlanChange) => void clipsStore.changePlan(clip, onStoredPlan(edit)).catch(failed), [clipsStore, failed]);
  const changeCut = useCallback((runId: number, edit: PlanChange) => void stores.highlightPlans.change(runId, onStoredPlan(edit)).catch(failed), [stores.highlightPlans, failed]);

  // Default targets are reread with the tags, on the same window event.
  const defaults = useMemo(() => defaultTargets(), [tags]);
  const rows: ShownRow[] = useMemo(() => {
    if (!cuts || !clips) return [];
    const cutRows = cuts.map((c): ShownRow => {
      const name = highlightName(c.name, c.sourceName);
      const clip = { startS: 0, endS: c.cutSeconds, title: name, madePath: c.cutPath, madeAt: c.cutWrittenMs, kept: true, poster: c.posterPath, cx: 0.5 };
      return {
        row: rowOf({ kind: "cut", fileHash, runId: c.runId }),
        target: { kind: "cut", fileHash, runId: c.runId },
        clip,
        post: readPlan(cutPlans[c.runId], defaults),
        isCut: true,
        rank: 0,
        change: (edit) => changeCut(c.runId, edit),
        name,
        caption: autoCaption({ title: name, startS: 0 }, tags),
      };
    });
    const clipRows = clips
      .map((c, i) => ({ c, rank: i + 1 }))
      .filter(({ c }) => c.kept)
      .map(({ c, rank }): ShownRow => ({
        row: rowOf({ kind: "clip", fileHash, startS: c.startS, endS: c.endS }),
        target: { kind: "clip", fileHash, startS: c.startS, endS: c.endS },
        clip: {
          startS: c.startS,
          endS: c.endS,
          title: c.title ?? null,
          madePath: c.saved?.path ?? null,
          madeAt: c.saved?.at ?? null,
          kept: true,
          said: c.said ?? null,
          kind: typeof c.kind === "string" ? c.kind : null,
          poster: c.poster?.path ?? null,
          cx: c.poster?.cx ?? 0.5,
        },
        post: c.post ? readPlan(c.post, defaults) : newPlan(defaults),
        isCut: false,
        rank,
        change: (edit) => changeClip(c, edit),
        name: displayName(c),
        caption: autoCaption({ title: c.title, said: c.said, startS: c.startS }, tags),
      }));
    return orderRows(cutRows, clipRows);
  }, [cuts, clips, cutPlans, fileHash, defaults, tags, changeClip, changeCut]);

  // The row handed over, else the first active one.
  const loaded = cuts !== null && clips !== null;
  useEffect(() => {
    if (!loaded || rows.length === 0) return;
    if (selected && rows.some((r) => r.row === selected)) return;
    const handed = postingQueue.takeRow(fileHash);
    setSelected((handed && rows.some((r) => r.row === handed) ? handed : (activeRows(rows)[0] ?? rows[0]).row) ?? null);
  }, [loaded, rows, selected, fileHash]);

  const index = Math.max(0, rows.findIndex((r) => r.row === selected));
  const row = rows[index] as ShownRow | undefined;
  const step = (by: number) => {
    const next = rows[Math.min(rows.length - 1, Math.max(0, index + by))];
    if (next) setSelected(next.row);
  };
  useShortcuts(
    "Post",
    rows.length > 1
      ? [
          { key: "arrowright", does: "go to the next clip", run: () => step(1) },
          { key: "arrowleft", does: "go to the clip before", run: () => step(-1) },
        ]
      : [],
  );

  const now = new Date();
  const ctx: PostContext = {
    connections,
    outcomeOf: (r, key) => postingQueue.outcome(r, key),
    captionOf: (r) => (r as ShownRow).caption,
    nowMs: now.getTime(),
  };
  const outcomesOf = (r: string) => posting.outcomes[r] ?? {};
  const anyInFlight = Object.values(posting.outcomes).some((byKey) => Object.values(byKey).some(inFlight));
  const sourcePath = sourcePaths[0] ?? "";
  const postAll = () => {
    for (const r of activeRows(rows)) {
      const keys = postableTargets(r, ctx);
      if (keys.length) postingQueue.enqueue(postRequest(r, keys, r, sourcePath));
    }
  };
  const foot = footer(rows, ctx, posting.tasks.some((t) => t.target.fileHash === fileHash));

  // Making the clips that are kept but not made.
  const keptClips = rows.filter((r) => !r.isCut);
  const unmade = keptClips.filter((r) => !r.post.skip && !r.clip.madePath);
  const saving = jobHere?.kind === "save" && jobHere.running;
  const busy = run.running || job?.running === true;
  const makeClips = (ranks: number[]) =>
    void stores.clipJobs.startSave(sourcePaths, fileHash, ranks, (label) => stores.run.setBusyJob(label), { format: style.format, captions: style.captions });

  const heading = (
    <h2 data-testid="post-heading" className="font-display text-4xl uppercase tracking-wide">
      Post
    </h2>
  );

  if (!loaded) return <section data-screen="publish" className="px-10 py-6">{heading}</section>;

  if (rows.length === 0) {
    const found = clips?.length ?? 0;
    return (
      <section data-screen="publish" className="flex flex-col items-center gap-3 px-10 py-16 text-center">
        {heading}
        {failure && <p className="text-sm text-red-500">{failure}</p>}
        <p className="text-lg font-semibold">{found ? "No clips kept yet" : "Nothing to post yet"}</p>
        <p className="max-w-xl text-sm opacity-80">
          {found
            ? `Tovu found ${found} ${found === 1 ? "clip" : "clips"}, and none is kept. Keep the ones worth posting and make them, and they will be here.${onHighlight ? " A highlight can be posted too, once it is made." : ""}`
            : onHighlight
              ? "Make the highlight and it will be here to post, with or without clips. Or keep a clip and make it."
              : "Keep a clip and make it, and it will be here to post."}
        </p>
        <div className="flex gap-3">
          {onHighlight && (
            <button type="button" onClick={onHighlight} className="rounded-full bg-accent px-4 py-2 text-white">
              Make the highlight
            </button>
          )}
          <button type="button" onClick={onClips} className="rounded-full border border-line px-4 py-2">
            {onHighlight ? "Choose clips" : "Go to Keep"}
          </button>
        </div>
      </section>
    );
  }

  const active = activeRows(rows);
  const clipNumber = row && !row.isCut ? keptClips.indexOf(row) + 1 : 0;
  const length = row ? (row.isCut ? timecode(row.clip.endS - row.clip.startS) : shortLength(row.clip.endS - row.clip.startS)) : "";
  const aspectOf = (r: PostRow) => aspects[r.row] ?? (r.isCut ? 16 / 9 : clipAspect(style.format));
  const planned = (when: string) => shortWhen(when, now);
  const others = rows.length - 1;

  return (
    <section data-screen="publish" className="flex flex-col gap-4 px-10 py-6">
      <header className="flex flex-wrap items-center gap-4">
        {heading}
        {keptClips.length === 0 && (
          <p className="text-sm">
            No clips are kept, so only the highlight is here.{" "}
            <button type="button" onClick={onClips} className="font-semibold underline">
              Choose clips
            </button>
          </p>
        )}
      </header>
      {failure && <p className="text-sm text-red-500">{failure}</p>}
      {unmade.length > 0 && (
        <p data-testid="post-unmade" className="text-sm">
          {unmade.length} kept {unmade.length === 1 ? "clip is" : "clips are"} not made yet.{" "}
          <button
            type="button"
            disabled={busy}
            title={busy ? "Tovu is busy" : undefined}
            onClick={() => makeClips(unmade.map((r) => r.rank))}
            className="font-semibold underline disabled:opacity-50"
          >
            {saving ? "Making…" : unmade.length === 1 ? "Make it now" : "Make them now"}
          </button>
        </p>
      )}
      {row && (
        <div data-testid="post-row-header" className="flex flex-wrap items-baseline gap-3">
          <span className="font-mono text-xs uppercase tracking-wide opacity-70">
            {[row.isCut ? "Highlight" : `Clip ${clipNumber} of ${keptClips.length}`, length, rowStatus(row, planned)].join(" · ")}
          </span>
          <span className="font-semibold">{row.name}</span>
          {rows.length > 1 && <span className="text-xs opacity-60">← → next clip</span>}
          <span className="flex-1" />
          <button type="button" onClick={() => row.change((p) => ({ ...p, skip: !p.skip }))} className="rounded-full border border-line px-3 py-1 text-sm">
            {row.post.skip ? "Include this one" : "Leave this one out"}
          </button>
        </div>
      )}
      <Planner
        rows={rows}
        selected={index}
        onSelect={(i) => setSelected(rows[i].row)}
        onStep={step}
        aspectOf={aspectOf}
        onAspect={(r, a) => setAspects((all) => (Math.abs((all[r] ?? 0) - a) < 0.01 ? all : { ...all, [r]: a }))}
        hook={style.hook}
        now={now}
        summary={
          <div data-testid="post-summary" className="flex flex-col text-sm">
            <span className="font-display text-3xl">{active.length}</span>
            <span className="font-semibold">{summaryHeadline(rows, anyInFlight)}</span>
            <span className="opacity-70">{row && row.post.to.length ? `To ${row.post.to.map(shortName).join(", ")}` : "Pick somewhere to post"}</span>
          </div>
        }
      />
      {row && (
        <PostComposer
          key={row.row}
          id={`post-${index}`}
          clip={row.clip}
          post={row.post}
          caption={row.caption}
          tags={tags}
          change={row.change}
          outcomes={outcomesOf(row.row)}
          tell={(key, patch) => postingQueue.tell(row.row, key, patch)}
          send={(keys) => postingQueue.enqueue(postRequest(row, keys, row, sourcePath))}
          saving={!!saving}
          canSave={!row.isCut && !busy}
          onSave={() => makeClips([row.rank])}
          tab={tab}
          onTab={setTab}
          aspect={aspectOf(row)}
          hook={style.hook && !row.isCut && !!row.clip.title}
          others={others}
          onSameCaption={(words) => {
            for (const r of rows) if (r !== row) r.change((p) => setSharedWords(p, words, r.caption));
          }}
          onOneADay={(when) => {
            const rest = activeRows(rows).filter((r) => r !== row);
            const times = oneADay(when, rest.length);
            rest.forEach((r, i) => r.change((p) => ({ ...p, when: times[i] })));
          }}
          foot={{ note: foot.note, label: foot.button, disabled: !foot.enabled, run: postAll }}
          now={now}
        />
      )}
    </section>
  );
}

interface PlannerProps {
  rows: ShownRow[];
  selected: number;
  onSelect: (index: number) => void;
  onStep: (by: number) => void;
  aspectOf: (row: PostRow) => number;
  onAspect: (row: string, aspect: number) => void;
  hook: boolean;
  now: Date;
  summary: React.ReactNode;
}

interface Dragging {
  row: ShownRow;
  x: number;
  y: number;
  day: number | null;
  started: boolean;
  fromX: number;
  fromY: number;
}

const dayName = (offset: number, now: Date) => {
  if (offset === 0) return "Today";
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${d.toLocaleDateString("en-AU", { weekday: "short" })} ${d.getDate()}`;
};

/** The carousel of rows and the week strip they can be dragged onto. */
function Planner({ rows, selected, onSelect, onStep, aspectOf, onAspect, hook, now, summary }: PlannerProps) {
  const frame = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(1000);
  const [drag, setDrag] = useState<Dragging | null>(null);
  const swallowClick = useRef(false);
  const lastWheel = useRef(0);
  useEffect(() => {
    const el = frame.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(() => setWidth(el.clientWidth));
    watch.observe(el);
    setWidth(el.clientWidth);
    return () => watch.disconnect();
  }, []);

  // A drag follows the pointer over the whole window.
  useEffect(() => {
    if (!drag) return;
    const dayAt = (x: number, y: number) => {
      const el = document.elementFromPoint?.(x, y)?.closest?.("[data-day]");
      return el ? Number(el.getAttribute("data-day")) : null;
    };
    const move = (e: PointerEvent) => {
      const started = drag.started || Math.hypot(e.clientX - drag.fromX, e.clientY - drag.fromY) >= DRAG_START_PX;
      setDrag({ ...drag, x: e.clientX, y: e.clientY, started, day: started ? dayAt(e.clientX, e.clientY) : null });
    };
    const up = () => {
      if (drag.started) {
        swallowClick.current = true;
        setTimeout(() => (swallowClick.current = false), 0);
        if (drag.day !== null) {
          const day = drag.day;
          drag.row.change((p) => ({ ...p, when: droppedOn(day, p.when, Date.now()) }));
        }
      }
      setDrag(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
  }, [drag]);

  const press = (row: ShownRow) => (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    setDrag({ row, x: e.clientX, y: e.clientY, day: null, started: false, fromX: e.clientX, fromY: e.clientY });
  };
  const clicked = (run: () => void) => () => {
    if (!swallowClick.current) run();
  };

  const current = rows[selected];
  const perSide = current ? sideRows(aspectOf(current), width) : 0;
  const shown = rows.map((r, i) => ({ r, i, d: i - selected })).filter(({ d }) => Math.abs(d) <= perSide);
  const thumb = (r: ShownRow) =>
    r.clip.poster ? (
      <img src={assetUrl(r.clip.poster)} alt="" draggable={false} className="h-full w-full object-cover" style={{ objectPosition: `${(r.clip.cx ?? 0.5) * 100}% 50%` }} />
    ) : r.clip.madePath ? (
      <video src={`${assetUrl(r.clip.madePath, r.clip.madeAt)}#t=${COVER_FALLBACK_S}`} muted preload="metadata" draggable={false} className="h-full w-full object-cover" />
    ) : (
      <span className="block h-full w-full bg-line" />
    );

  return (
    <div className="flex flex-col gap-3">
      <div
        ref={frame}
        data-testid="post-carousel"
        className="flex items-center justify-center gap-3 overflow-hidden"
        style={{ height: CAROUSEL_HEIGHT }}
        onWheel={(e) => {
          const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
          if (Math.abs(delta) < 4 || Date.now() - lastWheel.current < WHEEL_STEP_MS) return;
          lastWheel.current = Date.now();
          onStep(delta > 0 ? 1 : -1);
        }}
      >
        {shown.map(({ r, i, d }) => {
          const scale = d === 0 ? 1 : SIDE_SCALES[Math.abs(d) - 1];
          const size = itemSize(scale, aspectOf(r), width, CAROUSEL_HEIGHT, perSide);
          const src = r.clip.madePath ? assetUrl(r.clip.madePath, r.clip.madeAt) : undefined;
          if (d === 0)
            return (
              <div key={r.row} data-row={r.row} data-selected className="flex shrink-0 flex-col gap-1" style={{ width: size.width }}>
                <div className="overflow-hidden rounded-xl bg-black" style={{ height: size.height - 40 }}>
                  {src ? (
                    <VideoPlayer key={src} src={`${src}#t=0.1`} seekKeys={false} onAspect={(a) => onAspect(r.row, a)} className="h-full w-full" />
                  ) : (
                    thumb(r)
                  )}
                </div>
                <p className="truncate text-xs font-semibold">{r.post.to.length ? r.post.to.map(shortName).join(" · ") : "Nowhere picked yet"}</p>
                <p className="truncate text-xs opacity-70">{sharedWords(r.post, r.caption)}</p>
              </div>
            );
          const cover = typeof r.post.coverS === "number" ? r.post.coverS : COVER_FALLBACK_S;
          const titled = hook && !r.isCut && !!r.clip.title && !!r.clip.poster;
          return (
            <button
              key={r.row}
              type="button"
              data-row={r.row}
              aria-label={`${r.isCut ? "Highlight" : "Clip"}: ${r.name}`}
              onClick={clicked(() => onSelect(i))}
              onPointerDown={press(r)}
              className="relative shrink-0 overflow-hidden rounded-xl bg-black"
              style={{ width: size.width, height: size.height, opacity: r.post.skip ? 0.22 : 0.55 }}
            >
              {titled || !src ? (
                <>
                  {thumb(r)}
                  {titled && <span className="absolute inset-x-0 top-2 px-2 text-center text-xs font-bold text-white">{r.clip.title}</span>}
                </>
              ) : (
                <video src={`${src}#t=${cover}`} muted preload="metadata" className="h-full w-full object-cover" />
              )}
            </button>
          );
        })}
      </div>
      <div className="flex items-stretch gap-4">
        <ol data-testid="week-strip" className="grid flex-1 grid-cols-7 gap-1">
          {Array.from({ length: 7 }, (_, day) => (
            <li key={day} data-day={day} className={`flex min-h-[5rem] flex-col gap-1 rounded-lg border p-1 ${drag?.started && drag.day === day ? "border-accent" : "border-line"}`}>
              <span className="text-xs font-semibold">{dayName(day, now)}</span>
              {activeRows(rows)
                .filter((r) => stripDay(r, now.getTime()) === day)
                .map((r) => {
                  const kind = r.isCut ? "Highlight" : "Clip";
                  return (
                    <button
                      key={r.row}
                      type="button"
                      data-pill={r.row}
                      title={`${kind}: ${r.name}. Drag to another day.`}
                      onClick={clicked(() => onSelect(rows.indexOf(r)))}
                      onPointerDown={press(r)}
                      className={`h-8 w-full touch-none overflow-hidden rounded-md ${rows[selected] === r ? "ring-2 ring-accent" : ""}`}
                    >
                      {thumb(r)}
                    </button>
                  );
                })}
            </li>
          ))}
        </ol>
        {summary}
      </div>
      {drag?.started && (
        <div className="pointer-events-none fixed z-50 flex flex-col items-center gap-1" style={{ left: drag.x - 32, top: drag.y - 24 }}>
          <span className="block h-12 w-16 overflow-hidden rounded-md shadow-lg">{thumb(drag.row)}</span>
          <span className="rounded-full bg-ink px-2 text-xs text-ground">{drag.day !== null ? dayName(drag.day, now) : "To a day"}</span>
        </div>
      )}
    </div>
  );
}
