// The preview's playing: the growing preview read as it is written when there is no proxy,
// the position within the clip, the frame loop that skips cuts, mixes the voice with the
// music and ends on the end card, and the handle its owner steers it with.
import { useCallback, useEffect, useImperativeHandle, useRef, useState, type ForwardedRef, type MutableRefObject } from "react";
import { growingPreview } from "../../commands/media";
import { renderedStyle } from "../../stores/clipStyle";
import { GrowingPreviewPlayer } from "../growing/growingPreviewPlayer";
import { END_CARD_S, type Range } from "../timing";
import { mixAt, musicSeek, playStep, showsEndCard, withinClip, type ClipPreviewHandle, type ClipPreviewProps } from "./clipPreview";

const NONE: Range[] = [];

/** Without a proxy, the growing preview is read as it is written; gives how far it is ready. */
export function useGrowingSource(video: HTMLVideoElement | null, latest: MutableRefObject<ClipPreviewProps>): number | null {
  const p = latest.current;
  const [readyS, setReadyS] = useState<number | null>(null);
  const growingKey = !p.proxyPath && p.growing ? `${p.growing.fileHash}:${p.growing.durationS}` : null;
  useEffect(() => {
    const growing = latest.current.growing;
    if (!video || !growingKey || !growing) return;
    const { fileHash, durationS } = growing;
    setReadyS(null);
    const player = new GrowingPreviewPlayer(video, (offset, max) => growingPreview(fileHash, offset, max), durationS, (s) => setReadyS(s));
    video.currentTime = latest.current.startS;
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
  }, [video, growingKey, latest]);
  return readyS;
}

interface Playback {
  video: HTMLVideoElement | null;
  latest: MutableRefObject<ClipPreviewProps>;
  musicRef: MutableRefObject<HTMLAudioElement | null>;
  playable: boolean;
  /** The volume the players play at now. */
  volume: () => number;
}

export function useClipPlayback({ video, latest, musicRef, playable, volume }: Playback, handle: ForwardedRef<ClipPreviewHandle>) {
  const { startS, endS, proxyPath, still } = latest.current;
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(still ?? 0);
  const [card, setCard] = useState(false);
  const cardTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopCard = () => {
    if (cardTimer.current) clearTimeout(cardTimer.current);
    cardTimer.current = null;
    setCard(false);
  };

  // The frame the owner asked to see (`show`): while an end of the clip is being set, the
  // bounds change under it and it stays, until the preview plays or shows another clip.
  const asked = useRef<number | null>(null);
  const shownBounds = useRef({ video, proxyPath, startS, endS });

  // A new source or new bounds: back to the start, at the still position, unless a frame
  // inside them was asked for on the same clip (one of its ends is where it was).
  useEffect(() => {
    stopCard();
    const was = shownBounds.current;
    shownBounds.current = { video, proxyPath, startS, endS };
    const sameClip = was.video === video && was.proxyPath === proxyPath && (was.startS === startS || was.endS === endS);
    if (!sameClip) asked.current = null;
    const frame = asked.current;
    if (frame !== null && withinClip(frame, startS, endS)) {
      if (video && video.readyState >= 1) video.currentTime = frame;
      setPosition(frame - startS);
      return;
    }
    if (video && video.readyState >= 1) video.currentTime = startS;
    setPosition(latest.current.still ?? 0);
  }, [video, proxyPath, startS, endS, latest]);
  useEffect(() => {
    if (video?.paused !== false && typeof still === "number") {
      setPosition(still);
      if (video && video.readyState >= 1) video.currentTime = latest.current.startS + still;
    }
  }, [still]); // eslint-disable-line react-hooks/exhaustive-deps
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
        const mix = mixAt(t, s.startS, s.cuts ?? NONE, s.words, s.music, volume());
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
  }, [video, playing, latest, musicRef, volume]);

  const play = useCallback(() => {
    if (!video) return;
    asked.current = null;
    stopCard();
    void video.play().catch(() => undefined);
  }, [video]);

  /** Plays from the clip's start when outside it, or pauses a playing clip. */
  const toggle = useCallback(() => {
    if (!video) return;
    if (!video.paused) {
      video.pause();
      return;
    }
    const s = latest.current;
    if (!withinClip(video.currentTime, s.startS, s.endS)) video.currentTime = s.startS;
    play();
  }, [video, latest, play]);

  useImperativeHandle(
    handle,
    () => ({
      show: (t: number) => {
        if (!video) return;
        asked.current = t;
        video.pause();
        video.currentTime = t;
        setPosition(t - latest.current.startS);
      },
      playFrom: (t: number) => {
        if (!video) return;
        asked.current = null;
        video.currentTime = t;
        setPosition(t - latest.current.startS);
        if (playable && withinClip(t, latest.current.startS, latest.current.endS)) play();
        else video.pause();
      },
      toggle,
    }),
    [video, playable, play, toggle, latest],
  );

  return { playing, setPlaying, position, card, toggle };
}
