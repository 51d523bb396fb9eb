// The item a viewer shows: its aspect, whether its file failed to play, and for a set of
// stills the kept stills read from its run and the one shown.
import { useEffect, useState } from "react";
import * as libraryCommands from "../../commands/library";
import { highlightKey } from "../../commands/stored";
import { useAppStores } from "../../stores/appStores";
import { firstAspect, keptStills, type ShownStill, type ViewerItem } from "./viewer";

type Stills = { state: "loading" } | { state: "none" } | { state: "ready"; list: ShownStill[] };

export function useViewerItem(item: ViewerItem) {
  const { lines } = useAppStores();
  const [failed, setFailed] = useState(false);
  const [aspect, setAspect] = useState(() => firstAspect(item));
  const [stills, setStills] = useState<Stills>({ state: "loading" });
  const [still, setStill] = useState(0);
  const isStills = item.kind === "Stills";

  // A new item starts afresh.
  useEffect(() => {
    setFailed(false);
    setAspect(firstAspect(item));
    setStill(0);
    if (!isStills) return;
    if (item.missing || !item.cut) {
      setStills({ state: "none" });
      return;
    }
    let live = true;
    setStills({ state: "loading" });
    const { fileHash, cut } = item;
    lines
      .after([highlightKey(fileHash)], () => libraryCommands.results(fileHash, cut.runId))
      .then((answer) => {
        if (!live) return;
        const list = keptStills(answer.stills);
        setStills(list.length ? { state: "ready", list } : { state: "none" });
      })
      .catch(() => live && setStills({ state: "none" }));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [item.key, item.version]);

  return { failed, setFailed, aspect, setAspect, stills, still, setStill, isStills };
}
