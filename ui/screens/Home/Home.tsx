// The projects home. For now: the drop tile (a drop on the window or a pick opens videos)
// and the error an opening left; the project grid is not built yet.
import { useEffect, useState } from "react";
import { listenDrops } from "../../core/events";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../appStores";
import { DROP_LINE, DROP_TITLE, dropOutcome } from "./drop";

const MESSAGE_MS = 6000;

export function Home() {
  const stores = useAppStores();
  const { homeError } = useStore(stores.library);
  const [over, setOver] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  useEffect(
    () =>
      listenDrops((drop) => {
        if (drop.kind !== "drop") {
          setOver(drop.kind === "over");
          return;
        }
        setOver(false);
        const { videos, message: said } = dropOutcome(drop.paths);
        if (videos.length) void stores.places.openPaths(videos);
        setMessage(said);
      }),
    [stores.places],
  );
  useEffect(() => {
    if (!message) return;
    const timer = setTimeout(() => setMessage(null), MESSAGE_MS);
    return () => clearTimeout(timer);
  }, [message]);

  return (
    <section data-screen="projects" className="mx-auto flex max-w-5xl flex-col gap-6 p-10">
      <h2 className="font-display text-5xl uppercase">Projects</h2>
      {homeError && (
        <p role="alert" data-testid="home-error" className="text-red-700">
          {homeError}
        </p>
      )}
      <button
        type="button"
        data-testid="drop-tile"
        title={DROP_TITLE}
        onClick={() => void stores.places.pickVideos()}
        className={`flex h-48 w-72 flex-col items-center justify-center gap-2 rounded-2xl border-2 border-dashed ${over ? "border-accent" : "border-line"}`}
      >
        <span className="font-display text-2xl uppercase">{over ? "Drop it to start" : "Drop a video"}</span>
        <span className="text-xs opacity-70">{DROP_LINE}</span>
      </button>
      {message && <p role="status">{message}</p>}
    </section>
  );
}
