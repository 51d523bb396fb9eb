// The viewer of made items: a modal overlay that plays a highlight or a clip, or pages
// through a run's stills, with what it is, when and from what it was made, where it was
// posted, and buttons to show it in its folder, open its project or post it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { assetUrl } from "../../core/files";
import { useShortcuts, useWindowSize } from "../../core/hooks";
import { motionMs, scrollBehaviour } from "../../core/motion";
import type { Binding } from "../../core/shortcuts";
import { useRevealWithNote } from "../files/useReveal";
import { VideoPlayer } from "../player/VideoPlayer";
import { useViewerItem } from "./useViewerItem";
import { ViewerDetails } from "./ViewerDetails";
import { cycledFocus, FOCUSABLE, postedLine, stepOf, viewerLabel, type ShownStill, type ViewerItem } from "./viewer";

export interface LibraryViewerProps {
  item: ViewerItem;
  onClose: () => void;
  onOpenProject: (item: ViewerItem) => void;
  /** Absent where posting is not offered. */
  onPost?: (item: ViewerItem) => void;
  /** Inside the item's own project: no "Open project". */
  inProject?: boolean;
  before: (() => void) | null;
  after: (() => void) | null;
}

const CLOSING_MS = 200;
/** What the position line and the row of thumbnails take below a still. */
const THUMBS_HEIGHT = 96;
export function LibraryViewer({ item, onClose, onOpenProject, onPost, inProject = false, before, after }: LibraryViewerProps) {
  const box = useRef<HTMLDivElement>(null);
  const [closing, setClosing] = useState(false);
  const { failed, setFailed, aspect, setAspect, stills, still, setStill, isStills } = useViewerItem(item);
  const { note, reveal } = useRevealWithNote();
  const window_ = useWindowSize();

  // The overlay takes the focus when it opens.
  useLayoutEffect(() => {
    box.current?.focus();
  }, []);

  const close = () => {
    if (closing) return;
    setClosing(true);
    setTimeout(onClose, motionMs(CLOSING_MS));
  };

  const list = stills.state === "ready" ? stills.list : [];
  const neighbours = { before, after };
  const step = (direction: -1 | 1) => {
    const next = stepOf(direction, still, list.length, neighbours);
    if (!next) return;
    if (typeof next === "function") next();
    else setStill(next.still);
  };
  const bindings: Binding[] = [{ key: "escape", does: "close the viewer", whileTyping: true, run: close }];
  if (list.length > 1 || before || after) {
    bindings.push({ key: "arrowleft", does: "show the one before", run: () => step(-1) });
    bindings.push({ key: "arrowright", does: "show the next one", run: () => step(1) });
  }
  useShortcuts("Library viewer", bindings, true);

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key !== "Tab" || !box.current) return;
    const inside = Array.from(box.current.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (!inside.length) return;
    e.preventDefault();
    const next = cycledFocus(inside.indexOf(document.activeElement as HTMLElement), inside.length, e.shiftKey);
    inside[next]?.focus();
  };

  const notFound = item.missing || failed || stills.state === "none";
  const tall = aspect < 1;
  const maxHeight = tall ? Math.min(window_.height * 0.68, 640) : Math.min(window_.height * 0.58, 560);
  const current = list[Math.min(still, list.length - 1)] ?? null;
  const revealPath = isStills && current ? current.path : item.reveal;
  const posted = isStills ? null : postedLine(item.post);

  const media = () => {
    if (notFound) return <NotFound aspect={aspect} height={maxHeight} />;
    if (isStills) {
      if (stills.state !== "ready" || !current) return <Opening aspect={aspect} height={maxHeight} />;
      return (
        <StillPages
          list={list}
          at={Math.min(still, list.length - 1)}
          height={list.length > 1 ? maxHeight - THUMBS_HEIGHT : maxHeight}
          onAt={setStill}
          onAspect={setAspect}
        />
      );
    }
    return (
      <div style={{ aspectRatio: String(aspect), height: maxHeight, maxWidth: "100%" }}>
        <VideoPlayer
          key={item.key}
          src={assetUrl(item.video, item.version) ?? ""}
          poster={assetUrl(item.poster)}
          autoPlay
          seekKeys={false}
          onAspect={setAspect}
          onError={() => setFailed(true)}
          className="h-full w-full overflow-hidden rounded-xl"
        />
      </div>
    );
  };

  return (
    <div
      ref={box}
      data-widget="library-viewer"
      role="dialog"
      aria-modal="true"
      aria-label={viewerLabel(item)}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      className={`fixed inset-0 z-50 flex items-center justify-center bg-black/70 outline-none transition-opacity duration-200 ${closing ? "opacity-0" : "opacity-100"}`}
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      {before && (
        <button type="button" aria-label="The one before" title="The one before (←)" onClick={before} className="absolute left-4 top-1/2 h-12 w-12 -translate-y-1/2 rounded-full bg-white/15 text-2xl text-white hover:bg-white/25">
          ‹
        </button>
      )}
      {after && (
        <button type="button" aria-label="The next one" title="The next one (→)" onClick={after} className="absolute right-4 top-1/2 h-12 w-12 -translate-y-1/2 rounded-full bg-white/15 text-2xl text-white hover:bg-white/25">
          ›
        </button>
      )}
      <div className={`relative flex max-h-[94vh] max-w-[86vw] gap-6 overflow-y-auto rounded-2xl bg-ground p-6 text-ink shadow-xl ${tall ? "flex-row items-start" : "flex-col"}`}>
        <button type="button" aria-label="Close (Esc)" title="Close (Esc)" onClick={close} className="absolute right-3 top-2 z-10 text-2xl leading-none opacity-70 hover:opacity-100">
          ×
        </button>
        <div className="flex min-w-0 flex-col items-center">{media()}</div>
        <ViewerDetails
          item={item}
          isStills={isStills}
          tall={tall}
          posted={posted}
          revealPath={revealPath}
          reveal={reveal}
          note={note}
          inProject={inProject}
          onOpenProject={onOpenProject}
          onPost={onPost}
        />
      </div>
    </div>
  );
}

function NotFound({ aspect, height }: { aspect: number; height: number }) {
  return (
    <div data-testid="viewer-not-found" className="flex flex-col items-center justify-center gap-1 rounded-xl bg-ink/10 text-center" style={{ aspectRatio: String(aspect), height, maxWidth: "100%" }}>
      <p className="font-semibold">Can't find it</p>
      <p className="text-sm opacity-70">Moved or deleted.</p>
    </div>
  );
}

function Opening({ aspect, height }: { aspect: number; height: number }) {
  return (
    <div className="flex items-center justify-center rounded-xl bg-ink/10 text-sm opacity-70" style={{ aspectRatio: String(aspect), height, maxWidth: "100%" }}>
      Opening…
    </div>
  );
}

interface StillPagesProps {
  list: ShownStill[];
  at: number;
  height: number;
  onAt: (n: number) => void;
  onAspect: (aspect: number) => void;
}

function StillPages({ list, at, height, onAt, onAspect }: StillPagesProps) {
  const row = useRef<HTMLDivElement>(null);
  const [loaded, setLoaded] = useState(false);
  const [broken, setBroken] = useState<Record<string, boolean>>({});
  const current = list[at];
  const several = list.length > 1;
  const lost = (path: string) => setBroken((b) => ({ ...b, [path]: true }));

  useEffect(() => setLoaded(false), [current.path]);
  useEffect(() => {
    row.current?.querySelector<HTMLElement>(`[data-still="${at}"]`)?.scrollIntoView?.({ behavior: scrollBehaviour(), block: "nearest", inline: "center" });
  }, [at]);

  return (
    <div className="flex flex-col items-center gap-3">
      <div className="relative flex items-center justify-center" style={{ height, maxWidth: "100%" }}>
        {broken[current.path] ? (
          <NotFound aspect={3 / 2} height={height} />
        ) : (
          <img
            key={current.path}
            src={assetUrl(current.path)}
            alt={`Still ${at + 1} of ${list.length}`}
            className={`h-full max-w-full rounded-xl object-contain ${loaded ? "" : "invisible"}`}
            onLoad={(e) => {
              setLoaded(true);
              const img = e.currentTarget;
              if (img.naturalWidth && img.naturalHeight) onAspect(img.naturalWidth / img.naturalHeight);
            }}
            onError={() => lost(current.path)}
          />
        )}
        {!loaded && !broken[current.path] && <span className="absolute text-sm opacity-70">Opening…</span>}
        {several && (
          <>
            <button type="button" aria-label="The still before" title="The still before" disabled={at === 0} onClick={() => onAt(at - 1)} className="absolute left-2 h-10 w-10 rounded-full bg-black/40 text-xl text-white disabled:opacity-30">
              ‹
            </button>
            <button type="button" aria-label="The next still" title="The next still" disabled={at === list.length - 1} onClick={() => onAt(at + 1)} className="absolute right-2 h-10 w-10 rounded-full bg-black/40 text-xl text-white disabled:opacity-30">
              ›
            </button>
          </>
        )}
      </div>
      <p data-testid="still-position" className="font-mono text-xs opacity-70">
        {at + 1} of {list.length}
      </p>
      {several && (
        <div ref={row} className="flex max-w-full gap-2 overflow-x-auto pb-1">
          {list.map((s, n) => (
            <button
              key={s.path}
              type="button"
              data-still={n}
              aria-label={`Still ${n + 1}`}
              aria-current={n === at}
              onClick={() => onAt(n)}
              className={`h-14 shrink-0 overflow-hidden rounded-md border-2 ${n === at ? "border-accent" : "border-transparent"}`}
            >
              {broken[s.path] ? (
                <span className="block h-full w-20 bg-ink/10" />
              ) : (
                <img src={assetUrl(s.path)} alt="" className="h-full w-auto" onError={() => lost(s.path)} />
              )}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
