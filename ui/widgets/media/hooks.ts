// React bindings of media preparation, preview failures and the shared player volume.
import { useCallback, useEffect, useState } from "react";
import type { MediaView } from "../../commands/media";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { followPreparation } from "./mediaPreparation";

/** The latest answer of `media` for the video, preparing its previews when needed. */
export function useMediaPreparation(fileHash: string | null | undefined, paths: string[], enabled = true): MediaView | null {
  const { run, clipJobs, previewFailures: failures, errors } = useAppStores();
  const [answer, setAnswer] = useState<MediaView | null>(null);
  const key = paths.join("\n");
  useEffect(() => {
    setAnswer(null);
    if (!fileHash || !enabled) return;
    const report = (text: string) => errors.add(text);
    return followPreparation(fileHash, key ? key.split("\n") : [], { run, clipJobs, failures, report }, setAnswer);
  }, [fileHash, key, enabled, run, clipJobs, failures, errors]);
  return answer;
}

export function usePreviewFailure(fileHash: string | null | undefined): string | null {
  const failures = useStore(useAppStores().previewFailures);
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
  const store = useAppStores().volume;
  const state = useStore(store);
  useEffect(() => {
    if (!video) return;
    video.volume = state.volume;
    video.muted = state.muted;
  }, [video, state]);
  const setVolume = useCallback((v: number) => store.slide(v), [store]);
  const setMuted = useCallback((m: boolean) => store.mute(m), [store]);
  return { ...state, setVolume, setMuted };
}
