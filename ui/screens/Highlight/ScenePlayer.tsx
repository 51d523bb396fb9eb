// The highlight's scenes played one after another from the video's preview copy, in the
// highlight's shape, with a bar of one segment per scene.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { assetUrl } from "../../core/files";
import { frameCoverStyle, frameStyle, type FrameStrip } from "../../core/frames";
import { useLayoutGlide } from "../../core/motion";
import { VolumeControl } from "../../widgets/player/VolumeControl";
import { useVolume } from "../../widgets/media/hooks";
import { playerBadge, playerMove, sceneBar, type Scene } from "./highlightEditor";

export interface ScenePlayerProps {
  proxyPath: string | null;
  strip: FrameStrip | null;
  stripPath: string | null;
  /** Why the preview could not be made, or null. */
  failure: string | null;
  scene: Scene | null;
  kept: Scene[];
  select: (key: string) => void;
  scrubAt: number | null;
  endScrub: () => void;
  /** The look's shape as width ÷ height, and the video's. */
  aspect: number;
  sourceAspect: number;
  fit: boolean;
}

export function ScenePlayer(p: ScenePlayerProps) {
  const video = useRef<HTMLVideoElement | null>(null);
  const [element, setElement] = useState<HTMLVideoElement | null>(null);
  const [time, setTime] = useState(p.scene?.startS ?? 0);
  const [playing, setPlaying] = useState(false);
  const pauseAtStart = useRef(false);
  const volume = useVolume(element);
  // One callback for the element's life: a new one on each render would hand it over twice a render.
  const attach = useCallback((v: HTMLVideoElement | null) => {
    video.current = v;
    setElement(v);
  }, []);
  const src = assetUrl(p.proxyPath);
  const scene = p.scene;

  // A new scene or video, or the end of a look through the video: go to the scene's start
  // once the video knows its length.
  const looking = p.scrubAt !== null;
  useEffect(() => {
    const v = video.current;
    if (!v || !scene || looking) return;
    const seek = () => {
      v.currentTime = scene.startS;
      setTime(scene.startS);
      if (pauseAtStart.current) {
        pauseAtStart.current = false;
        v.pause();
      }
    };
    if (v.readyState >= 1) seek();
    else {
      v.addEventListener("loadedmetadata", seek, { once: true });
      return () => v.removeEventListener("loadedmetadata", seek);
    }
  }, [scene?.key, scene?.startS, src, looking]);

  // Scrubbing pauses and shows the time under the pointer.
  useEffect(() => {
    const v = video.current;
    if (!v || p.scrubAt === null) return;
    v.pause();
    v.currentTime = p.scrubAt;
  }, [p.scrubAt]);

  const onTime = () => {
    const v = video.current;
    if (!v || !scene) return;
    setTime(v.currentTime);
    if (v.paused || v.seeking || p.scrubAt !== null) return;
    const move = playerMove(v.currentTime, scene, p.kept);
    if (move.kind === "seek") v.currentTime = move.to;
    else if (move.kind === "next") p.select(move.key);
    else if (move.kind === "wrap") {
      if (move.key === scene.key) {
        v.pause();
        v.currentTime = scene.startS;
      } else {
        pauseAtStart.current = true;
        p.select(move.key);
      }
    }
  };

  const press = () => {
    const v = video.current;
    if (!v || !scene) return;
    if (p.scrubAt !== null) {
      p.endScrub();
      v.currentTime = scene.startS;
      void v.play().catch(() => undefined);
      return;
    }
    if (v.paused) void v.play().catch(() => undefined);
    else v.pause();
  };

  const reshaped = Math.abs(p.aspect - p.sourceAspect) > 0.01;
  const crop = reshaped && !p.fit;
  const shownAt = p.scrubAt ?? (scene ? scene.startS + 0.5 : 0);
  const bar = useMemo(() => sceneBar(time, scene, p.kept), [time, scene, p.kept]);
  const backdrop = reshaped && p.fit && p.strip && p.stripPath ? frameCoverStyle(p.strip, assetUrl(p.stripPath), shownAt, p.aspect) : null;
  // Another shape for the highlight: the frame glides from its old size to the new one.
  const frame = useRef<HTMLDivElement>(null);
  useLayoutGlide(frame, String(p.aspect));

  return (
    <div data-testid="scene-player" className="flex min-w-0 flex-1 flex-col items-center gap-2">
      <div ref={frame} data-glide="scene-frame" className="relative max-h-[52vh] max-w-full overflow-hidden rounded-xl bg-black" style={{ aspectRatio: String(p.aspect), height: "52vh" }}>
        {backdrop && <div aria-hidden="true" className="absolute inset-0 scale-110 opacity-60 blur-xl" style={backdrop} />}
        {src ? (
          <video
            ref={attach}
            src={src}
            playsInline
            preload="auto"
            onTimeUpdate={onTime}
            onPlay={() => setPlaying(true)}
            onPause={() => setPlaying(false)}
            onClick={press}
            className={`relative h-full w-full ${crop ? "object-cover" : "object-contain"}`}
          />
        ) : (
          <div className="relative flex h-full w-full items-center justify-center">
            {p.strip && p.stripPath && <div className="absolute inset-0" style={crop || reshaped ? frameCoverStyle(p.strip, assetUrl(p.stripPath), shownAt, p.aspect) : frameStyle(p.strip, assetUrl(p.stripPath), shownAt)} />}
            <p data-testid="player-waiting" className={`relative rounded bg-black/60 px-3 py-1 text-sm ${p.failure ? "text-red-400" : "text-white"}`}>
              {p.failure ? `The preview could not be made. ${p.failure}` : "Getting the video ready…"}
            </p>
          </div>
        )}
        <span data-testid="player-badge" className="absolute left-3 top-3 rounded-full bg-black/60 px-3 py-0.5 font-mono text-xs text-white">
          {playerBadge(p.scrubAt, scene, p.kept)}
        </span>
      </div>
      <div className="flex w-full max-w-[720px] items-center gap-3">
        <button type="button" aria-label={playing ? "Pause the highlight" : "Play the highlight"} disabled={!src || !scene} onClick={press} className="w-8 rounded-full border border-line py-0.5 text-sm disabled:opacity-40">
          {playing ? "❚❚" : "▶"}
        </button>
        <SceneBar fills={bar} />
        <VolumeControl volume={volume.volume} muted={volume.muted} disabled={!src} onVolume={volume.setVolume} onMute={() => volume.setMuted(!volume.muted)} />
      </div>
    </div>
  );
}

/** Up to this many scenes each have a segment of their own; more share one track, marked off by lines. */
const SEGMENTS_UP_TO = 48;

const SceneBar = memo(function SceneBar({ fills }: { fills: number[] }) {
  const n = fills.length;
  if (n <= SEGMENTS_UP_TO) {
    return (
      <div className="flex h-1.5 flex-1 gap-1" aria-hidden="true">
        {fills.map((fill, i) => (
          <span key={i} className="relative flex-1 overflow-hidden rounded-full bg-line">
            <span className="absolute inset-y-0 left-0 bg-accent" style={{ width: `${fill * 100}%` }} />
          </span>
        ))}
      </div>
    );
  }
  const done = fills.reduce((sum, f) => sum + f, 0) / n;
  return (
    <div data-testid="scene-track" className="relative h-1.5 flex-1 overflow-hidden rounded-full bg-line" aria-hidden="true">
      <span className="absolute inset-y-0 left-0 bg-accent" style={{ width: `${done * 100}%` }} />
      <span
        className="absolute inset-0"
        style={{ backgroundImage: "linear-gradient(to right, transparent max(50%, calc(100% - 4px)), var(--ground) 0)", backgroundSize: `calc(100% / ${n}) 100%` }}
      />
    </div>
  );
});
