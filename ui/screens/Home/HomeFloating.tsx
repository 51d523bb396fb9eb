// What floats over the projects home: the card being dragged, and the toast with its Undo.
import { INTO_SHELF_SCALE, type CardDrag } from "./useCardDrag";

/** Where the ghost is drawn: beside the pointer, tilted until over a shelf, then on its flight. */
function ghostTransform(drag: Pick<CardDrag, "over" | "flight">): string {
  const f = drag.flight;
  if (!f) return `translate(8px, 8px)${drag.over ? "" : " rotate(6deg)"}`;
  return f.into ? `translate(${f.dx}px, ${f.dy}px) scale(${INTO_SHELF_SCALE})` : `translate(${f.dx}px, ${f.dy}px)`;
}

/** A small picture of the card: its poster and name. */
function Ghost({ drag }: { drag: CardDrag }) {
  const f = drag.flight;
  return (
    <div
      aria-hidden
      data-testid="drag-ghost"
      data-flight={f ? (f.into ? "shelf" : "card") : undefined}
      className="pointer-events-none fixed z-50 flex w-40 flex-col gap-1 rounded-xl bg-ground p-1.5 text-sm font-semibold shadow-xl"
      style={{
        left: drag.x,
        top: drag.y,
        transformOrigin: "0 0",
        transform: ghostTransform(drag),
        transition: f ? `transform ${f.ms}ms cubic-bezier(0.2, 0.8, 0.3, 1), opacity ${f.ms}ms ease-in` : undefined,
        opacity: f?.into ? 0.5 : 1,
      }}
    >
      {drag.poster && <img src={drag.poster} alt="" className="aspect-[4/3] w-full rounded-lg object-cover" />}
      <span data-testid="drag-ghost-name" className="truncate px-1">{drag.name}</span>
    </div>
  );
}

export function HomeFloating({ drag, toast }: { drag: CardDrag | null; toast: { text: string; undo?: () => void } | null }) {
  return (
    <>
    {drag && <Ghost drag={drag} />}
    {toast && (
      <div role="status" data-testid="home-toast" className="fixed bottom-6 left-1/2 z-30 flex -translate-x-1/2 items-center gap-4 rounded-full bg-ink px-5 py-2 text-ground shadow-lg">
        <span>{toast.text}</span>
        {toast.undo && (
          <button type="button" onClick={toast.undo} className="font-semibold underline">
            Undo
          </button>
        )}
      </div>
    )}
    </>
  );
}
