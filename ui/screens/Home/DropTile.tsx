// The first tiles of the All shelf: the drop tile (with the landing's samples or the first
// posters while pointed at, and the link field) and the card of a link being fetched.
import { samplePicture } from "../../core/pictures";
import type { AppStores } from "../../stores/app";
import { LinkCard, LinkField } from "./Link";
import { DROP_LINE, DROP_TITLE } from "./drop";

export function DropTile({ stores, over, tiled, onPointed, onFetched }: { stores: AppStores; over: boolean; tiled: string[]; onPointed: (on: boolean) => void; onFetched: (path: string) => void }) {
  return (
    <>
      <div
        data-testid="drop-tile"
        title={DROP_TITLE}
        className={`flex min-h-[14rem] flex-col rounded-2xl border-2 border-dashed ${over ? "border-accent" : "border-line"}`}
        onMouseEnter={() => onPointed(true)}
        onMouseLeave={() => onPointed(false)}
      >
        <button
          type="button"
          onClick={() => void stores.places.pickVideos()}
          className="flex flex-1 flex-col items-center justify-center gap-2 p-4 text-center"
        >
          {tiled.length > 0 && (
            <span data-testid="drop-pictures" className="flex gap-2">
              {tiled.map((src) => (
                <img key={src} {...samplePicture(src)} alt="" className="h-16 w-12 rounded-md object-cover shadow" />
              ))}
            </span>
          )}
          <span className="font-display text-2xl uppercase">{over ? "Drop it to start" : "Drop a video"}</span>
          <span className="text-xs opacity-70">{DROP_LINE}</span>
        </button>
        <LinkField onFetched={onFetched} />
      </div>
      <LinkCard />
    </>
  );
}
