// Plays a made file with its own controls: seek bar, play, time, volume and full screen.
import { useEffect, useRef, useState } from "react";
import { timecode } from "../../core/format";
import { useVolume } from "../media/hooks";
import { CONTROLS_IDLE_MS, playerKey, pressedFraction, steppedTime } from "./player";
import { VolumeControl } from "./VolumeControl";

export interface VideoPlayerProps {
  src: string;
  poster?: string;
  autoPlay?: boolean;
  fit?: "contain" | "cover";
  onAspect?: (aspect: number) => void;
  onError?: () => void;
  seekKeys?: boolean;
  className?: string;
}

export function VideoPlayer({ src, poster, autoPlay = false, fit = "contain", onAspect, onError, seekKeys = true, className = "" }: VideoPlayerProps) {
  const frame = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  const { volume, muted, setVolume, setMuted } = useVolume(video);
  const [paused, setPaused] = useState(!autoPlay);
  const [time, setTime] = useState(0);
  const [length, setLength] = useState(0);
  const [movedAt, setMovedAt] = useState(0);
  const [hovering, setHovering] = useState(false);
  const [now, setNow] = useState(Date.now());
  const [full, setFull] = useState(false);

  useEffect(() => {
    const onChange = () => setFull(document.fullscreenElement === frame.current);
    document.addEventListener("fullscreenchange", onChange);
    return () => document.removeEventListener("fullscreenchange", onChange);
  }, []);
  useEffect(() => {
    if (paused) return;
    const timer = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(timer);
  }, [paused]);

  const controls = paused || (hovering && now - movedAt < CONTROLS_IDLE_MS);
  const toggle = () => {
    if (!video) return;
    if (video.paused) video.play().catch(() => undefined);
    else video.pause();
  };
  const toggleFull = () => {
    const el = frame.current;
    if (!el) return;
    (document.fullscreenElement ? document.exitFullscreen() : el.requestFullscreen()).catch(() => undefined);
  };
  const seekTo = (clientX: number) => {
    const box = bar.current?.getBoundingClientRect();
    if (video && length > 0) video.currentTime = pressedFraction(clientX, box?.left ?? 0, box?.width ?? 0) * length;
  };
  const drag = (onMove: (x: number) => void) => (e: React.PointerEvent) => {
    onMove(e.clientX);
    const move = (m: PointerEvent) => onMove(m.clientX);
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div
      ref={frame}
      tabIndex={0}
      data-widget="video-player"
      className={`relative bg-black ${controls ? "" : "cursor-none"} ${className}`}
      onPointerMove={() => {
        setMovedAt(Date.now());
        setNow(Date.now());
      }}
      onPointerEnter={() => setHovering(true)}
      onPointerLeave={() => setHovering(false)}
      onKeyDown={(e) => {
        const action = playerKey(e.key, seekKeys);
        if (!action) return;
        e.preventDefault();
        e.stopPropagation();
        setMovedAt(Date.now());
        if (action === "toggle") toggle();
        else if (action === "mute") setMuted(!muted);
        else if (action === "fullscreen") toggleFull();
        else if (video) video.currentTime = steppedTime(video.currentTime, length, action === "back" ? -1 : 1);
      }}
    >
      <video
        ref={setVideo}
        src={src}
        poster={poster}
        autoPlay={autoPlay}
        preload="metadata"
        playsInline
        className="h-full w-full"
        style={{ objectFit: fit }}
        onClick={toggle}
        onDoubleClick={toggleFull}
        onPlay={() => setPaused(false)}
        onPause={() => setPaused(true)}
        onTimeUpdate={(e) => setTime(e.currentTarget.currentTime)}
        onLoadedMetadata={(e) => {
          const v = e.currentTarget;
          setLength(Number.isFinite(v.duration) ? v.duration : 0);
          if (v.videoWidth && v.videoHeight) onAspect?.(v.videoWidth / v.videoHeight);
        }}
        onError={onError}
      />
      {paused && (
        <button type="button" aria-label="Play" onClick={toggle} className="absolute left-1/2 top-1/2 h-16 w-16 -translate-x-1/2 -translate-y-1/2 rounded-full bg-white/80 text-black">
          ▶
        </button>
      )}
      {controls && (
        <div className="absolute inset-x-0 bottom-0 flex flex-col gap-1 bg-gradient-to-t from-black/70 p-2 text-white">
          <div
            ref={bar}
            role="slider"
            aria-label="Where it is playing"
            aria-valuemin={0}
            aria-valuemax={Math.round(length)}
            aria-valuenow={Math.round(time)}
            className="relative h-1.5 cursor-pointer rounded bg-white/30"
            onPointerDown={drag(seekTo)}
          >
            <span className="absolute inset-y-0 left-0 rounded bg-white" style={{ width: `${length > 0 ? (time / length) * 100 : 0}%` }} />
          </div>
          <div className="flex items-center gap-3 text-sm">
            <button type="button" onClick={toggle}>{paused ? "Play" : "Pause"}</button>
            <span className="whitespace-nowrap font-mono text-xs">
              {timecode(time)} / {timecode(length)}
            </span>
            <VolumeControl volume={volume} muted={muted} onVolume={setVolume} onMute={() => setMuted(!muted)} />
            <span className="flex-1" />
            <button type="button" onClick={toggleFull}>{full ? "Leave full screen" : "Full screen"}</button>
          </div>
        </div>
      )}
    </div>
  );
}
