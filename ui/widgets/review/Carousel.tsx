// The clip carousel: the clip in focus large and playing, its neighbours smaller on both
// sides; the wheel and the side tiles move the focus.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type WheelEvent as ReactWheelEvent } from "react";
import { assetUrl } from "../../core/files";
import { readSpans, readWords } from "../editor/words";
import { readSound, soundMix, useMusicTracks } from "../music";
import { ClipPreview } from "../preview/ClipPreview";
import type { ClipPreviewHandle, PreviewStyle } from "../preview/clipPreview";
import { clipWords, usedShots } from "../timing";
import { useVolume } from "../media/hooks";
import { VolumeControl } from "../player/VolumeControl";
import { ScoreBadge } from "./ClipHeader";
import type { Decision } from "./review";
import { neighboursShown, posterPosition, tileLabel, tileSize, TIME_EVERY_MS, wheelStep, WHEEL_EVERY_MS } from "./review";

export interface CarouselClip {
  startS: number;
  endS: number;
  title?: string | null;
  said?: string | null;
  score?: number | null;
  poster?: { path?: string; cx?: number } | null;
  words?: unknown[] | null;
  cutWords?: unknown;
  broll?: { atS?: number; endS?: number; what?: string; use?: boolean }[] | null;
  music?: unknown;
}

export interface CarouselProps {
  clips: CarouselClip[];
  order: number[];
  selected: number;
  decisions: Decision[];
  aspect: number;
  framing: string;
  /** How the clip in focus is drawn over its video; its b-roll shots show when `broll` is on. */
  style: PreviewStyle & { broll?: boolean };
  /** The video's proxy (or source) file, when it can be played. */
  mediaPath: string | null;
  select: (position: number) => void;
  onPosterGone?: () => void;
  onTime?: (time: number | null) => void;
  /** A time the centre tile should play from (or, with `hold`, show paused), with a nonce so the same time can be asked twice. */
  playFrom?: { time: number; nonce: number; hold?: boolean } | null;
}

function useBox<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setBox({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { ref, ...box };
}

// The carousel and each tile are sized from the box measured, never by what they hold, so they
// are laid out and painted apart from the page ("contain: strict"): a caption changing as the
// clip plays, or a tile coming in, lays out only the tile.
export function Carousel(p: CarouselProps) {
  const { ref, width, height } = useBox<HTMLDivElement>();
  const wheelAt = useRef(0);
  const n = neighboursShown(width, p.aspect);
  const gap = width * 0.012;

  const onWheel = (e: ReactWheelEvent) => {
    const step = wheelStep(e.deltaX, e.deltaY);
    const now = Date.now();
    if (!step || now - wheelAt.current < WHEEL_EVERY_MS) return;
    const next = p.selected + step;
    if (next < 0 || next >= p.order.length) return;
    wheelAt.current = now;
    p.select(next);
  };

  const slots: number[] = [];
  for (let d = -n; d <= n; d++) slots.push(p.selected + d);

  return (
    <div ref={ref} data-widget="carousel" onWheel={onWheel} className="flex h-full w-full items-center justify-center" style={{ gap, contain: "strict" }}>
      {width > 0 &&
        slots.map((position) => {
          const distance = Math.abs(position - p.selected);
          const size = tileSize(distance, n, width, height, p.aspect);
          if (position < 0 || position >= p.order.length) return <span key={`empty${position}`} style={{ width: size.width, height: size.height }} />;
          const index = p.order[position];
          const clip = p.clips[index];
          const decision = p.decisions[index];
          if (distance === 0)
            return (
              <CentreTile
                key="centre"
                at={index}
                clip={clip}
                decision={decision}
                size={size}
                aspect={p.aspect}
                style={p.style}
                mediaPath={p.mediaPath}
                onTime={p.onTime}
                playFrom={p.playFrom}
              />
            );
          return (
            <SideTile
              key={`s${index}`}
              clip={clip}
              position={position}
              decision={decision}
              width={size.width}
              height={size.height}
              framing={p.framing}
              aspect={p.aspect}
              select={p.select}
              onPosterGone={p.onPosterGone}
            />
          );
        })}
    </div>
  );
}

function Mark({ decision, score }: { decision: Decision; score?: number | null }) {
  return (
    <span className="pointer-events-none absolute left-2 top-2 flex items-center gap-1">
      {typeof score === "number" && <ScoreBadge score={score} small />}
      {decision === "kept" && <span className="rounded bg-accent px-1.5 text-xs font-bold text-ground">✓</span>}
      {decision === "dropped" && <span className="rounded bg-ink px-1.5 text-xs font-bold text-ground">×</span>}
    </span>
  );
}

// A side tile draws again only when its own clip, place or size changes, not on every move of the focus.
const SideTile = memo(function SideTile(p: {
  clip: CarouselClip;
  /** Its place in the order, from 0. */
  position: number;
  decision: Decision;
  width: number;
  height: number;
  framing: string;
  aspect: number;
  select: (position: number) => void;
  onPosterGone?: () => void;
}) {
  const poster = assetUrl(p.clip.poster?.path);
  const fit = p.framing === "fit";
  return (
    <button
      type="button"
      aria-label={tileLabel(p.position + 1, p.clip.title, p.clip.said)}
      onClick={() => p.select(p.position)}
      className={`relative shrink-0 overflow-hidden rounded-xl bg-line ${p.decision === "dropped" ? "opacity-40 grayscale" : "opacity-80"}`}
      style={{ width: p.width, height: p.height, contain: "strict" }}
    >
      {poster ? (
        <img
          src={poster}
          alt=""
          onError={p.onPosterGone}
          className={`h-full w-full ${fit ? "object-contain" : "object-cover"}`}
          style={fit ? undefined : { objectPosition: `${posterPosition(p.clip.poster?.cx, p.aspect)}% 50%` }}
        />
      ) : (
        <span className="block h-full w-full" style={{ background: "repeating-linear-gradient(45deg, transparent 0 8px, rgba(127,127,127,.18) 8px 16px)" }} />
      )}
      <Mark decision={p.decision} score={p.clip.score} />
    </button>
  );
});

// The tile in focus stays one element as the focus moves, so its video element is kept and
// only sought to the next clip.
function CentreTile(p: {
  /** The clip's index in the list: the play position is let go when it changes. */
  at: number;
  clip: CarouselClip;
  decision: Decision;
  size: { width: number; height: number };
  aspect: number;
  style: PreviewStyle & { broll?: boolean };
  mediaPath: string | null;
  onTime?: (time: number | null) => void;
  playFrom?: { time: number; nonce: number; hold?: boolean } | null;
}) {
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  const { volume, muted, setVolume, setMuted } = useVolume(video);
  const preview = useRef<ClipPreviewHandle>(null);
  const toldAt = useRef(0);
  const { startS, endS } = p.clip;
  const cuts = useMemo(() => readSpans(p.clip.cutWords), [p.clip.cutWords]);
  const words = useMemo(() => clipWords(readWords(p.clip.words), startS, endS, cuts), [p.clip.words, startS, endS, cuts]);
  const tracks = useMusicTracks();
  const music = useMemo(() => soundMix({ startS, endS, cuts }, readSound(p.clip.music), tracks, assetUrl), [startS, endS, cuts, p.clip.music, tracks]);
  const broll = useMemo(() => usedShots(p.style.broll ? p.clip.broll : null, startS), [p.clip.broll, p.style.broll, startS]);

  // The clip in focus plays from its start as soon as it can.
  useEffect(() => {
    if (video && p.mediaPath) preview.current?.playFrom(startS);
  }, [video, startS, p.mediaPath]);

  useEffect(() => {
    if (!p.playFrom) return;
    if (p.playFrom.hold) preview.current?.show(p.playFrom.time);
    else preview.current?.playFrom(Math.min(Math.max(p.playFrom.time, startS), endS));
  }, [p.playFrom, startS, endS]);

  useEffect(() => () => p.onTime?.(null), [p.at]); // eslint-disable-line react-hooks/exhaustive-deps

  const onTime = (time: number | null) => {
    const now = Date.now();
    if (time === null || now - toldAt.current >= TIME_EVERY_MS) {
      toldAt.current = now;
      p.onTime?.(time);
    }
  };

  const outline = p.decision === "kept" ? "var(--accent)" : p.decision === "dropped" ? "var(--line)" : "var(--ink)";
  return (
    <div
      data-testid="centre-tile"
      className={`relative shrink-0 overflow-hidden rounded-2xl bg-black ${p.decision === "dropped" ? "grayscale" : ""}`}
      style={{ width: p.size.width, height: p.size.height, outline: `3px solid ${outline}`, outlineOffset: 2, contain: "strict" }}
    >
      <ClipPreview
        ref={preview}
        style={p.style}
        aspect={p.aspect}
        width={p.size.width}
        proxyPath={p.mediaPath}
        poster={p.clip.poster}
        startS={startS}
        endS={endS}
        words={words}
        title={p.clip.title}
        cuts={cuts}
        broll={broll}
        music={music}
        onTime={onTime}
        videoRef={setVideo}
      >
        {p.decision === "dropped" && (
          <span className="pointer-events-none absolute inset-0 flex items-center justify-center bg-black/50 text-2xl font-semibold text-white">Dropped</span>
        )}
        <Mark decision={p.decision} score={p.clip.score} />
        <div className="absolute bottom-2 right-2">
          <VolumeControl volume={volume} muted={muted} onVolume={setVolume} onMute={() => setMuted(!muted)} />
        </div>
      </ClipPreview>
    </div>
  );
}
