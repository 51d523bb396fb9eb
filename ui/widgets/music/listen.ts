// Listening to a track from a view: what plays, and listening stops when the view goes away.
import { useEffect } from "react";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";

/** The id of the track being listened to, and the page's one listening to start and stop it. */
export function useListening() {
  const { listening } = useAppStores();
  const { playing } = useStore(listening);
  useEffect(() => () => listening.stop(), [listening]);
  return { playing, listening };
}
