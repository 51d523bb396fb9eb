// React bindings of media preparation, preview failures and the shared player volume.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type { MediaView } from "../../commands/media";
import { useAppStores } from "../../stores/appStores";
import { followPreparation } from "./mediaPreparation";
import { previewFailures } from "./previewFailures";
import { currentVolume, effectiveVolume, setStoredVolume, slideVolume, subscribeVolume } from "./volume";

/** The latest answer of `media` for the video, preparing its previews when needed. */
export function useMediaPreparation(fileHash: string | null | undefined, paths: string[], enabled = true): MediaView | null {
  const { run, clipJobs } = useAppStores();
  const [answer, setAnswer] = useState<MediaView | null>(null);
  const key = paths.join("\n");
  useEffect(() => {
    setAnswer(null);
    if (!fileHash || !enabled) return;
    return followPreparation(fileHash, key ? key.split("\n") : [], { run, clipJobs }, setAnswer);
  }, [fileHash, key, enabled, run, clipJobs]);
  return answer;
}

export function usePreviewFailure(fileHash: string | null | undefined): string | null {
  const failures = useSyncExternalStore(previewFailures.subscribe, previewFailures.get, previewFailures.get);
  return fileHash ? failures[fileHash] ?? null : null;
}

export interface VolumeControls {
  volume: number;
  muted: boolean;
  setVolume: (v: number) => void;
  setMuted: (m: boolean) => void;
}

/** The shared volume, applied to the given video element on every change. */
export function useVolume(video: HTMLVideoElement | null): VolumeControls {
  const state = useSyncExternalStore(subscribeVolume, currentVolume, currentVolume);
  useEffect(() => {
    if (!video) return;
    video.volume = state.volume;
    video.muted = state.muted;
  }, [video, state]);
  const setVolume = useCallback((v: number) => slideVolume(v), []);
  const setMuted = useCallback((m: boolean) => setStoredVolume(currentVolume().volume, m), []);
  return { ...state, setVolume, setMuted };
}

export { effectiveVolume };
