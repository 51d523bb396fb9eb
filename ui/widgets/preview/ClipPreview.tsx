// Plays a clip's stretch of the source and draws over it, live, what the made clip will
// show: captions, hook title, logo, progress bar, end card, b-roll notes and punch-ins,
// with the chosen music under the voice.
import { forwardRef, useCallback, useMemo, useRef, useState, type CSSProperties } from "react";
import { assetUrl } from "../../core/files";
import { useAppStores } from "../../stores/appStores";
import { colourHex, renderedStyle } from "../../stores/clipStyle";
import { usePreviewFailure } from "../media/hooks";
import { captionLayout, punchInTimes, zoomAt } from "../timing";
import {
  coverPlacement, DEFAULT_SOURCE_ASPECT, isPlayable, posterLine, previewHeight, punchInsShow, sourceUrl, type ClipPreviewHandle, type ClipPreviewProps,
} from "./clipPreview";
import { EndCard, Overlays } from "./PreviewOverlays";
import { useClipPlayback, useGrowingSource } from "./useClipPlayback";

/** How the picture sits in the frame: covering it at the chosen focus or fitted whole, and zoomed for a punch-in. */
function pictureStyleOf(placement: ReturnType<typeof coverPlacement> | null, covers: boolean, zoom: number): CSSProperties {
  const style: CSSProperties = placement
    ? { position: "absolute", top: 0, height: "100%", width: placement.drawn, maxWidth: "none", left: placement.left, objectFit: "cover" }
    : { position: "absolute", inset: 0, width: "100%", height: "100%", objectFit: covers ? "cover" : "contain" };
  if (zoom > 1.0005) {
    style.transform = `scale(${zoom})`;
    style.transformOrigin = "50% 45%";
  }
  return style;
}

export const ClipPreview = forwardRef<ClipPreviewHandle, ClipPreviewProps>(function ClipPreview(p, handle) {
  const { startS, endS } = p;
  const latest = useRef(p);
  latest.current = p;
  const style = renderedStyle(p.style);
  const height = previewHeight(p.width, p.aspect);
  const tall = height > p.width;
  const layout = captionLayout(tall, style.captionSize, style.captionPlace, style.logoSize);
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  const musicRef = useRef<HTMLAudioElement | null>(null);
  const [sourceAspect, setSourceAspect] = useState(DEFAULT_SOURCE_ASPECT);
  const failure = usePreviewFailure(p.growing?.fileHash);
  const readyS = useGrowingSource(video, latest);
  const playable = isPlayable(!!p.proxyPath, readyS, endS, p.growing?.durationS ?? null);
  const volume = useAppStores().volume.effective;
  const { playing, setPlaying, position, card, toggle } = useClipPlayback({ video, latest, musicRef, playable, volume }, handle);
  // The file is loaded once: another clip of the same video seeks the element already playing
  // it (useClipPlayback) rather than loading the file again from the new clip's start.
  const src = useMemo(() => sourceUrl(p.proxyPath, startS), [p.proxyPath]); // eslint-disable-line react-hooks/exhaustive-deps

  const attach = useCallback(
    (el: HTMLVideoElement | null) => {
      setVideo(el);
      p.videoRef?.(el);
    },
    [p.videoRef], // eslint-disable-line react-hooks/exhaustive-deps
  );

  const covers = style.frame !== "fit";
  const placement = covers ? coverPlacement(p.width, height, sourceAspect, style.frame, p.poster?.cx) : null;
  const zoom = style.punchIns && punchInsShow(p.aspect, sourceAspect, covers) ? zoomAt(punchInTimes(p.words, endS - startS), position) : 1;
  const posterUrl = assetUrl(p.poster?.path);
  const highlight = colourHex(style.highlight);
  const cardShown = card || p.showCard === true;
  const showPoster = !playable;
  const line = showPoster && !p.proxyPath && p.growing ? posterLine(failure, readyS, p.growing.durationS) : null;

  return (
    <div
      data-widget="clip-preview"
      className="relative overflow-hidden bg-black"
      style={{ width: p.width, height, transition: "width 420ms, height 420ms" }}
    >
      {!covers && posterUrl && (
        <img src={posterUrl} alt="" className="absolute inset-0 h-full w-full object-cover" style={{ filter: "blur(18px) brightness(0.7)", transform: "scale(1.1)" }} />
      )}
      <video
        ref={attach}
        src={src}
        playsInline
        preload="auto"
        onLoadedMetadata={(e) => {
          const v = e.currentTarget;
          if (v.videoWidth && v.videoHeight) setSourceAspect(v.videoWidth / v.videoHeight);
        }}
        onPlay={() => setPlaying(true)}
        onPause={() => {
          setPlaying(false);
          musicRef.current?.pause();
        }}
        style={pictureStyleOf(placement, covers, zoom)}
      />
      {showPoster && posterUrl && <img src={posterUrl} alt="" className="absolute inset-0 h-full w-full object-cover" />}
      {line && (
        <p className={`absolute inset-x-0 bottom-0 bg-black/60 px-2 py-1 text-center text-xs ${line.alarm ? "text-red-300" : "text-white"}`}>{line.text}</p>
      )}
      {p.music?.url && <audio ref={musicRef} src={p.music.url} loop preload="auto" />}
      {!cardShown && <Overlays {...p} style={style} height={height} tall={tall} layout={layout} position={position} highlight={highlight} />}
      {cardShown && <EndCard style={style} width={p.width} height={height} layout={layout} />}
      <button
        type="button"
        aria-label={playing ? "Pause the clip" : "Play the clip"}
        onClick={toggle}
        className="absolute inset-0 h-full w-full cursor-pointer bg-transparent"
      >
        {!playing && playable && !cardShown && !p.bare && (
          <span className="absolute left-1/2 top-1/2 flex h-14 w-14 -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full bg-black/55 text-2xl text-white">▶</span>
        )}
      </button>
      {p.children}
    </div>
  );
});
