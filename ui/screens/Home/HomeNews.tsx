// The projects home's news above the grid: the highlight just made, and the work under way.
import type { AppStores } from "../../stores/app";
import type { justMade, workCard } from "./work";

export function HomeNews({ stores, banner, work }: { stores: AppStores; banner: ReturnType<typeof justMade>; work: ReturnType<typeof workCard> }) {
  return (
    <>
    {banner && (
      <div data-testid="just-made" className="flex items-center gap-4 rounded-2xl bg-accent/10 px-5 py-3">
        <span className="font-display text-xl uppercase">Just made</span>
        <span className="min-w-0 flex-1 truncate font-semibold">{banner.name}</span>
        <button
          type="button"
          onClick={() => void stores.places.openMade(banner.run.fileHash, banner.run.sourcePath)}
          className="rounded-full bg-accent px-4 py-1.5 text-white"
        >
          Watch it
        </button>
        <button type="button" aria-label="Dismiss" onClick={() => stores.run.dismissSession()} className="px-2 opacity-70">
          ✕
        </button>
      </div>
    )}
    {work && (
      <button
        type="button"
        data-testid="work-card"
        onClick={() => void stores.places.openProject(work.fileHash, work.path || undefined)}
        className="flex flex-col gap-2 rounded-2xl border border-line px-5 py-3 text-left"
      >
        <span className="text-sm">
          <span className="font-semibold">{work.heading}</span> {work.line}
        </span>
        <span className="truncate font-semibold">{work.name}</span>
        <span className="h-1.5 overflow-hidden rounded-full bg-line">
          <span className="block h-full bg-accent" style={{ width: `${Math.round(work.fraction * 100)}%` }} />
        </span>
        {work.waits && <span className="text-xs opacity-70">{work.waits}</span>}
      </button>
    )}
    </>
  );
}
