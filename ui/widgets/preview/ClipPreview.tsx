// Plays a clip's stretch of the source and draws over it, live, what the made clip will
// show: captions, hook title, logo, progress bar, end card, b-roll notes and punch-ins,
// with the chosen music under the voice.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState, type CSSProperties } from "react";
import { growingPreview } from "../../commands/media";
import { assetUrl } from "../../core/files";
import { colourHex, renderedStyle, type ClipStyle } from "../../stores/clipStyle";
import { GrowingPreviewPlayer } from "../growing/growingPreviewPlayer";
import { effectiveVolume, usePreviewFailure } from "../media/hooks";
import { captionAt, captionGroups, captionLayout, END_CARD_S, HOOK_S, punchInTimes, zoomAt, type Range, type Word } from "../timing";
import {
  captionLook, captionPlace, coverPlacement, DEFAULT_SOURCE_ASPECT, endCardText, isPlayable, mixAt, musicSeek, playStep, posterLine,
  previewHeight, progressThickness, punchInsShow, showsEndCard, sourceUrl, withinClip, type Music,
} from "./clipPreview";

export type PreviewStyle = Pick<
  ClipStyle,
  "captions" | "captionPlace" | "captionSize" | "highlight" | "hook" | "hookPlace" | "logo" | "logoCorner" | "logoSize" | "endCard" | "endText" | "progressBar" | "frame" | "punchIns"
> & { brand?: boolean };

export interface ClipPreviewProps {
  style: PreviewStyle;
  aspect: number;
  width: number;
  proxyPath: string | null;
  growing?: { fileHash: string; durationS: number } | null;
  poster?: { path?: string; cx?: number } | null;
  startS: number;
  endS: number;
  words: Word[];
  title?: string | null;
  onTime?: (time: number | null) => void;
  still?: number | null;
  broll?: { atS: number; endS: number; what: string }[];
  bare?: boolean;
  cuts?: Range[];
  music?: Music | null;
  showCard?: boolean;
  /** Drawn over the picture by the owner (marks, volume). */
  children?: React.ReactNode;
  videoRef?: (video: HTMLVideoElement | null) => void;
}

export interface ClipPreviewHandle {
  show: (t: number) => void;
  playFrom: (t: number) => void;
  toggle: () => void;
}

const BLACK = "#111111";
const NONE: Range[] = [];

export const ClipPreview = forwardRef<ClipPreviewHandle, ClipPreviewProps>(function ClipPreview(p, handle) {
  const { startS, endS } = p;
  const style = renderedStyle(p.style);
  const height = previewHeight(p.width, p.aspect);
  const tall = height > p.width;
  const layout = captionLayout(tall, style.captionSize, style.captionPlace, style.logoSize);
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  const musicRef = useRef<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(p.still ?? 0);
  const [card, setCard] = useState(false);
  const [sourceAspect, setSourceAspect] = useState(DEFAULT_SOURCE_ASPECT);
  const [readyS, setReadyS] = useState<number | null>(null);
  const failure = usePreviewFailure(p.growing?.fileHash);
  const playable = isPlayable(!!p.proxyPath, readyS, endS, p.growing?.durationS ?? null);
  const cardTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(p);
  latest.current = p;

  const attach = useCallback(
    (el: HTMLVideoElement | null) => {
      setVideo(el);
      p.videoRef?.(el);
    },
    [p.videoRef], // eslint-disable-line react-hooks/exhaustive-deps
  );

  // Without a proxy, the growing preview is read as it is written.
  const growingKey = !p.proxyPath && p.growing ? `${p.growing.fileHash}:${p.growing.durationS}` : null;
  useEffect(() => {
    if (!video || !growingKey || !p.growing) return;
    const { fileHash, durationS } = p.growing;
    setReadyS(null);
    const player = new GrowingPreviewPlayer(video, (offset, max) => growingPreview(fileHash, offset, max), durationS, (s) => setReadyS(s));
    video.currentTime = startS;
    // Where it was and whether it played, for the source that replaces this one.
    return () => {
      const at = video.currentTime;
      const was = !video.paused;
      player.stop();
      const restore = () => {
        const s = latest.current;
        if (at >= s.startS && at <= s.endS) {
          video.currentTime = at;
          if (was) void video.play().catch(() => undefined);
        } else video.currentTime = s.startS;
      };
      video.addEventListener("loadedmetadata", restore, { once: true });
    };
  }, [video, growingKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const stopCard = () => {
    if (cardTimer.current) clearTimeout(cardTimer.current);
    cardTimer.current = null;
    setCard(false);
  };

  // A new source or new bounds: back to the start, at the still position.
  useEffect(() => {
    stopCard();
    if (video && video.readyState >= 1) video.currentTime = startS;
    setPosition(p.still ?? 0);
  }, [video, p.proxyPath, startS, endS]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (video?.paused !== false && typeof p.still === "number") {
      setPosition(p.still);
      if (video && video.readyState >= 1) video.currentTime = startS + p.still;
    }
  }, [p.still]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => () => stopCard(), []);

  // The playing loop.
  useEffect(() => {
    if (!video || !playing) return;
    let frame = 0;
    const tick = () => {
      const s = latest.current;
      const t = video.currentTime;
      const step = playStep(t, s.startS, s.endS, s.cuts ?? NONE);
      if (step.kind === "jump") video.currentTime = step.to;
      else if (step.kind === "end") {
        video.pause();
        s.onTime?.(null);
        musicRef.current?.pause();
        if (showsEndCard(renderedStyle(s.style))) {
          setCard(true);
          cardTimer.current = setTimeout(() => {
            cardTimer.current = null;
            setCard(false);
            video.currentTime = latest.current.startS;
            setPosition(0);
          }, END_CARD_S * 1000);
        } else {
          video.currentTime = s.startS;
          setPosition(0);
        }
        return;
      } else {
        setPosition(step.position);
        s.onTime?.(t);
        const mix = mixAt(t, s.startS, s.cuts ?? NONE, s.words, s.music, effectiveVolume());
        video.volume = mix.voice;
        const track = musicRef.current;
        if (track && s.music) {
          track.volume = mix.music;
          if (mix.musicAt === null) track.pause();
          else {
            const to = musicSeek(mix.musicAt, Number.isFinite(track.duration) ? track.duration : null, track.currentTime);
            if (to !== null) track.currentTime = to;
            if (track.paused) void track.play().catch(() => undefined);
          }
        }
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [video, playing]);

  const play = useCallback(() => {
    if (!video) return;
    stopCard();
    void video.play().catch(() => undefined);
  }, [video]);

  useImperativeHandle(
    handle,
    () => ({
      show: (t: number) => {
        if (!video) return;
        video.pause();
        video.currentTime = t;
        setPosition(t - latest.current.startS);
      },
      playFrom: (t: number) => {
        if (!video) return;
        video.currentTime = t;
        setPosition(t - latest.current.startS);
        if (playable && withinClip(t, latest.current.startS, latest.current.endS)) play();
        else video.pause();
      },
      toggle: () => {
        if (!video) return;
        if (!video.paused) {
          video.pause();
          return;
        }
        if (!withinClip(video.currentTime, latest.current.startS, latest.current.endS)) video.currentTime = latest.current.startS;
        play();
      },
    }),
    [video, playable, play],
  );

  const toggle = () => {
    if (!video) return;
    if (!video.paused) video.pause();
    else {
      if (!withinClip(video.currentTime, startS, endS)) video.currentTime = startS;
      play();
    }
  };

  const covers = style.frame !== "fit";
  const placement = covers ? coverPlacement(p.width, height, sourceAspect, style.frame, p.poster?.cx) : null;
  const zoom = style.punchIns && punchInsShow(p.aspect, sourceAspect, covers) ? zoomAt(punchInTimes(p.words, endS - startS), position) : 1;
  const pictureStyle: CSSProperties = placement
    ? { position: "absolute", top: 0, height: "100%", width: placement.drawn, maxWidth: "none", left: placement.left, objectFit: "cover" }
    : { position: "absolute", inset: 0, width: "100%", height: "100%", objectFit: covers ? "cover" : "contain" };
  if (zoom > 1.0005) {
    pictureStyle.transform = `scale(${zoom})`;
    pictureStyle.transformOrigin = "50% 45%";
  }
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
        src={sourceUrl(p.proxyPath, startS)}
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
        style={pictureStyle}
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

type Layout = ReturnType<typeof captionLayout>;

function Overlays(p: ClipPreviewProps & { height: number; tall: boolean; layout: Layout; position: number; highlight: string }) {
  const { style, width, height, layout, position } = p;
  const hookRef = useRef<HTMLDivElement>(null);
  const [hookBox, setHookBox] = useState<{ bottom: number; height: number } | null>(null);
  const groups = useMemo(() => captionGroups(p.words, style.captions), [p.words, style.captions]);
  const hookShown = style.hook && !!p.title && position < HOOK_S;
  const hookSize = height * layout.plainText;
  const hookMiddle = style.hookPlace === "middle";
  useEffect(() => {
    const el = hookRef.current;
    const next = el ? { bottom: el.offsetTop + el.offsetHeight, height: el.offsetHeight } : null;
    setHookBox((old) => (old?.bottom === next?.bottom && old?.height === next?.height ? old : next));
  });

  let captions: React.ReactNode = null;
  const now = style.captions !== "none" ? captionAt(groups, position, p.endS - p.startS) : null;
  if (now) {
    const look = captionLook(style.captions, height, layout.bigText, layout.plainCaptionText, layout.smallText);
    const text = (w: Word) => (look.upper ? w.text.toUpperCase() : w.text);
    const outline = look.outline ? { WebkitTextStroke: `${look.outline}px black`, paintOrder: "stroke fill" } : {};
    if (style.captions === "subtitle") {
      captions = (
        <div data-caption="subtitle" className="absolute inset-x-0 flex justify-center" style={{ bottom: height * layout.subtitleBottom }}>
          <span className="whitespace-nowrap px-2 text-white" style={{ fontSize: look.size, background: "rgb(0 0 0 / 0.62)" }}>
            {now.group.words.map(text).join(" ")}
          </span>
        </div>
      );
    } else {
      const shared = hookShown && hookBox && hookMiddle && style.captionPlace === "middle";
      const place = captionPlace(height, layout.captionY, look.size, shared ? { middle: true, bottom: hookBox.bottom, boxHeight: hookBox.height, tall: p.tall } : null);
      captions = (
        <div
          data-caption={style.captions}
          className="absolute flex flex-wrap justify-center text-center leading-tight"
          style={{ top: place.top, left: width * layout.margin, right: width * layout.margin, transform: place.maxRaisePx === null ? `translateY(-${place.raise * 100}%)` : `translateY(max(-${place.raise * 100}%, -${place.maxRaisePx}px))` }}
        >
          <span
            className={look.display ? "font-display" : "font-body font-bold"}
            style={{
              fontSize: look.size,
              color: look.box ? BLACK : "white",
              background: look.box ? p.highlight : undefined,
              padding: look.box ? "0.1em 0.35em" : undefined,
              ...outline,
            }}
          >
            {now.group.words.map((w, i) => {
              const marked = (look.mark === "upTo" && i <= now.word) || (look.mark === "current" && i === now.word);
              return (
                <span key={i} style={marked ? { color: p.highlight } : undefined}>
                  {i > 0 ? " " : ""}
                  {text(w)}
                </span>
              );
            })}
          </span>
        </div>
      );
    }
  }

  const broll = (p.broll ?? []).find((b) => position >= b.atS && position < b.endS);
  const logo = assetUrl(style.logo);
  const logoInset = width * layout.logoMargin;
  const [vertical, horizontal] = style.logoCorner.split("-");
  const clipLength = Math.max(0.001, p.endS - p.startS);

  return (
    <div className="pointer-events-none absolute inset-0">
      {style.progressBar && (
        <div data-overlay="progress" className="absolute left-0 top-0" style={{ height: progressThickness(height), width: `${Math.min(1, Math.max(0, position / clipLength)) * 100}%`, background: p.highlight }} />
      )}
      {broll && (
        <div data-overlay="broll" className="absolute inset-0 flex flex-col items-center justify-center gap-1 p-4 text-center text-white" style={{ background: "rgb(46 16 101 / 0.78)" }}>
          <span className="text-xs font-bold uppercase tracking-wide">B-roll</span>
          <span className="text-sm">{broll.what}</span>
        </div>
      )}
      {captions}
      {hookShown && (
        <div
          ref={hookRef}
          data-overlay="hook"
          className="absolute flex justify-center"
          style={{ left: width * layout.margin, right: width * layout.margin, top: height * (hookMiddle ? layout.hookMiddle : layout.hookTop), transform: hookMiddle ? "translateY(-50%)" : undefined }}
        >
          <span
            className="bg-white text-center font-bold leading-tight"
            style={{ color: BLACK, fontSize: hookSize, padding: `${Math.max(3, hookSize / 3)}px ${Math.max(4, hookSize / 2.5)}px`, textWrap: "balance" } as CSSProperties}
          >
            {p.title}
          </span>
        </div>
      )}
      {logo && style.logoCorner !== "off" && (
        <img
          data-overlay="logo"
          src={logo}
          alt=""
          className="absolute"
          style={{ width: width * layout.logoWidth, opacity: 0.9, [vertical === "top" ? "top" : "bottom"]: logoInset, [horizontal === "left" ? "left" : "right"]: logoInset }}
        />
      )}
    </div>
  );
}

function EndCard(p: { style: PreviewStyle; width: number; height: number; layout: Layout }) {
  const logo = assetUrl(p.style.logo);
  const text = endCardText(p.style);
  return (
    <div data-overlay="end-card" className="pointer-events-none absolute inset-0" style={{ background: "rgb(0 0 0 / 0.62)" }}>
      {logo && (
        <img src={logo} alt="" className="absolute -translate-x-1/2 -translate-y-1/2" style={{ left: "50%", top: p.height * p.layout.endCardLogoY, width: p.width * p.layout.endCardLogoWidth }} />
      )}
      {text && (
        <p
          className="absolute inset-x-0 -translate-y-1/2 px-4 text-center font-bold text-white"
          style={{ top: p.height * (logo ? 0.62 : 0.5), fontSize: p.height * p.layout.plainText }}
        >
          {text}
        </p>
      )}
    </div>
  );
}
