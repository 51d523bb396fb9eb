// What the projects home hears while it is shown: the clip projects (read again when the
// library or a clip job changes), the landing's end, the files the app was started with
// ("Open with", taken as the arrivals store takes a drop, which says what was no video), a
// drag over the window (the drop itself the app takes on any screen), and links pasted on
// the page.
import { useEffect, useRef, useState } from "react";
import { clipProjects, type ClipProjectEntry } from "../../commands/library";
import { listenDrops } from "../../core/events";
import { useFleeting, useStore } from "../../core/hooks";
import { isTyping, modalOpen } from "../../core/shortcuts";
import type { AppStores } from "../../stores/app";
import type { LibraryEntry } from "../../commands/library";
import { isPastedLink } from "../../stores/linkFetch";
import type { ClipJob } from "../../stores/clipJobs";
import { startHold } from "../startHolds";
import { LANDED_PICTURES_MS } from "./drop";

export function useHomeInputs(stores: AppStores, entries: LibraryEntry[] | null, clipJob: ClipJob | null) {
  const [projects, setProjects] = useState<ClipProjectEntry[]>([]);
  const [over, setOver] = useState(false);
  const [landed, setLanded] = useFleeting<true>(LANDED_PICTURES_MS);
  const { message } = useStore(stores.arrivals);

  const clipJobDone = clipJob !== null && !clipJob.running;
  useEffect(() => {
    let live = true;
    clipProjects().then(
      (list) => live && setProjects(list),
      () => live && setProjects([]),
    );
    return () => {
      live = false;
    };
  }, [entries, clipJobDone]);

  // Each time the return landing ends on the drop tile, its samples show there for a moment.
  const { landed: landings } = useStore(stores.overlays);
  const seenLandings = useRef(landings);
  useEffect(() => {
    if (landings === seenLandings.current) return;
    seenLandings.current = landings;
    setLanded(true);
  }, [landings, setLanded]);

  useEffect(() => {
    // The files the app was started with open as a drop does.
    stores.arrivals.takeStartFiles();
    return listenDrops((drop) => setOver(drop.kind === "over"));
  }, [stores.arrivals]);
  useEffect(() => {
    const pasted = (e: ClipboardEvent) => {
      if (isTyping(e.target) || modalOpen()) return;
      const text = e.clipboardData?.getData("text") ?? "";
      // Held as the link field's button is: the paste is not taken.
      if (!isPastedLink(text) || startHold("link", "", stores.run, stores.clipJobs.currentJob()).held) return;
      e.preventDefault();
      void stores.linkFetch.fetch(text.trim(), (path) => void stores.arrivals.fetched(path));
    };
    document.addEventListener("paste", pasted);
    return () => document.removeEventListener("paste", pasted);
  }, [stores.arrivals, stores.linkFetch, stores.run, stores.clipJobs]);

  return { projects, over, landed, message };
}
