// What floats over the projects home: the card being dragged, and the toast with its Undo.

export function HomeFloating({ drag, toast }: { drag: { x: number; y: number; over: string | null; name: string } | null; toast: { text: string; undo?: () => void } | null }) {
  return (
    <>
    {drag && (
      <div
        aria-hidden
        data-testid="drag-ghost"
        className={`pointer-events-none fixed z-50 rounded-xl bg-ground px-3 py-2 text-sm font-semibold shadow-xl ${drag.over ? "" : "rotate-6"}`}
        style={{ left: drag.x + 8, top: drag.y + 8 }}
      >
        {drag.name}
      </div>
    )}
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
