// The video behind the Set up sentence: its preview (the proxy, or the growing file while
// it is being prepared), where it plays, and its volume.
import { useEffect, useRef, useState } from "react";
import { growingPreview } from "../../commands/media";
import { GrowingPreviewPlayer } from "../../widgets/growing/growingPreviewPlayer";
import { usePreviewFailure, useMediaPreparation, useVolume } from "../../widgets/media/hooks";

const GROWING_GRACE_MS = 2500;
const HAVE_METADATA = 1;

export function useSetUpVideo(fileHash: string, paths: string[], durationS: number, preparingHere: boolean) {
  const media = useMediaPreparation(fileHash, paths);
  const failure = usePreviewFailure(fileHash);
  const [playing, setPlaying] = useState(false);
  const [timeS, setTimeS] = useState(1);
  const [readyS, setReadyS] = useState(0);
  const video = useRef<HTMLVideoElement | null>(null);
  const [videoEl, setVideoEl] = useState<HTMLVideoElement | null>(null);
  const volume = useVolume(videoEl);
  // The growing file stays in use for a moment after its preparation stopped without a proxy
  // known yet: from the very render in which it stopped, so the growing player is never stopped
  // and started again in between (losing its place) while the proxy is on its way.
  const grace = useRef({ preparing: preparingHere, until: 0 });
  if (grace.current.preparing && !preparingHere && !media?.proxyPath) grace.current.until = Date.now() + GROWING_GRACE_MS;
  grace.current.preparing = preparingHere;
  const [, graceEnded] = useState(0);
  const graceLeft = grace.current.until - Date.now();
  useEffect(() => {
    if (graceLeft <= 0) return;
    const timer = setTimeout(() => graceEnded((n) => n + 1), graceLeft);
    return () => clearTimeout(timer);
  }, [graceLeft > 0]); // eslint-disable-line react-hooks/exhaustive-deps
  const growing = !media?.proxyPath && (preparingHere || graceLeft > 0);
  const canPreview = !!media?.proxyPath || growing;

  useEffect(() => {
    const el = videoEl;
    if (!el || !playing || media?.proxyPath || !growing) return;
    setReadyS(0);
    const player = new GrowingPreviewPlayer(el, (offset, max) => growingPreview(fileHash, offset, max), durationS, (s) => setReadyS(s));
    return () => player.stop();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [videoEl, playing, media?.proxyPath, growing, fileHash]);

  // Where the video is to be: the time reached, held within what has arrived of a growing file.
  const wanted = (tS: number) => (growing && readyS > 0 ? Math.min(tS, Math.max(0, readyS - 0.5)) : tS);

  useEffect(() => {
    const el = videoEl;
    if (!el || !playing) return;
    if (growing && readyS <= 0) return;
    const want = wanted(timeS);
    if (Math.abs(el.currentTime - want) > 0.25 && el.paused) el.currentTime = want;
    el.play().catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [videoEl, playing, readyS > 0, media?.proxyPath]);

  /** Notes the time played to. A source being loaded afresh reads 0 until it knows its length: that is no time reached. */
  const reached = (el: HTMLVideoElement) => {
    if (el.readyState >= HAVE_METADATA && !el.seeking) setTimeS(el.currentTime);
  };

  /** A source loaded afresh (the finished proxy taking over from the growing file) goes on from where the video was. */
  const startWhereLeft = () => {
    const el = videoEl;
    if (!el || growing) return;
    if (Math.abs(el.currentTime - timeS) > 0.25) el.currentTime = timeS;
    if (playing) el.play().catch(() => undefined);
  };

  const showAt = (tS: number) => {
    const want = wanted(tS);
    setTimeS(want);
    setPlaying(true);
    if (videoEl) videoEl.currentTime = want;
  };

  return { media, failure, playing, setPlaying, timeS, reached, startWhereLeft, readyS, video, setVideoEl, volume, growing, canPreview, showAt };
}
