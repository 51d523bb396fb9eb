// The social connections as a view reads them: read again when the view appears.
import { useEffect, useState } from "react";
import { useStore } from "../core/hooks";
import { useAppStores } from "./appStores";

/** The connected platforms, read at mount and again after every connect or disconnect. */
export function useConnections() {
  const { connections } = useAppStores();
  useEffect(() => void connections.load(), [connections]);
  return useStore(connections);
}

/**
 * The platforms that can be connected (asked when the view appears, until the server has named
 * them), and whether that list could not be read now: the server names at least one, so none
 * means it could not be reached.
 */
export function useOpenPlatformsRead(): { list: string[]; unreadable: boolean } {
  const { connections } = useAppStores();
  const [read, setRead] = useState<string[] | null>(null);
  useEffect(() => {
    let live = true;
    void connections.openPlatforms().then((list) => live && setRead(list));
    return () => {
      live = false;
    };
  }, [connections]);
  return { list: read ?? [], unreadable: read !== null && read.length === 0 };
}

/** The platforms that can be connected. */
export const useOpenPlatforms = (): string[] => useOpenPlatformsRead().list;
