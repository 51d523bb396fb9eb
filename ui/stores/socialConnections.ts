// The platforms the user has connected, and those that can be connected at all.
import { useEffect, useState } from "react";
import * as social from "../commands/social";
import type { PlatformConnection } from "../commands/social";

export const SOCIAL_CHANGED = "tovu:social-changed";

/** The connections, read at mount and again after every connect or disconnect; a failure gives none. */
export function useConnections(): PlatformConnection[] {
  const [connections, setConnections] = useState<PlatformConnection[]>([]);
  useEffect(() => {
    let live = true;
    const read = () =>
      social.socialConnections().then(
        (list) => live && setConnections(Array.isArray(list) ? list : []),
        () => live && setConnections([]),
      );
    void read();
    window.addEventListener(SOCIAL_CHANGED, read);
    return () => {
      live = false;
      window.removeEventListener(SOCIAL_CHANGED, read);
    };
  }, []);
  return connections;
}

let openOnes: Promise<string[]> | null = null;

/** The platforms that can be connected, asked once per page; a failure is asked again next time. */
export function openPlatformsOnce(): Promise<string[]> {
  openOnes ??= social.openPlatforms().then(
    (list) => (Array.isArray(list) ? list : []),
    () => {
      openOnes = null;
      return [];
    },
  );
  return openOnes;
}

export function useOpenPlatforms(): string[] {
  const [platforms, setPlatforms] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    void openPlatformsOnce().then((list) => live && setPlatforms(list));
    return () => {
      live = false;
    };
  }, []);
  return platforms;
}

/** Tells every screen that a platform was connected or disconnected. */
export const dispatchSocialChanged = () => window.dispatchEvent(new Event(SOCIAL_CHANGED));
