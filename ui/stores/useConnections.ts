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

/** The platforms that can be connected (asked when the view appears, until the server has named them). */
export function useOpenPlatforms(): string[] {
  const { connections } = useAppStores();
  const [platforms, setPlatforms] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    void connections.openPlatforms().then((list) => live && setPlatforms(list));
    return () => {
      live = false;
    };
  }, [connections]);
  return platforms;
}
