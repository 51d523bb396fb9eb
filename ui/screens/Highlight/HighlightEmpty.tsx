// The highlight editor before there is a highlight: its results still being read, or a
// video with no run yet.
import { emptyView, type Mode } from "./highlightEditor";

export function HighlightLoading({ mode, loadError }: { mode: Mode; loadError: string | null }) {
  return (
  <section data-screen="highlight" className="flex flex-col gap-3 px-10 py-6">
    <h1 className="font-display text-4xl">{mode === "cut" ? "Highlight" : "Stills"}</h1>
    {loadError && <p role="alert" className="text-sm text-red-500">{loadError}</p>}
  </section>
  );
}

export function HighlightEmpty({ mode, running, error, loadError, onClips, onSetUp }: { mode: Mode; running: boolean; error: string | null; loadError: string | null; onClips?: () => void; onSetUp: () => void }) {
  const face = emptyView({ mode, running, error, clips: !!onClips });
  return (
  <section data-screen="highlight" className="flex flex-col items-start gap-2 px-10 py-6">
    <h1 className="font-display text-4xl">{face.heading}</h1>
    <h2 className="text-xl font-semibold">{face.title}</h2>
    <p className="opacity-70">{face.line}</p>
    {loadError && <p role="alert" className="text-sm text-red-500">{loadError}</p>}
    {face.button && (
      <button type="button" onClick={() => (onClips ? onClips() : onSetUp())} className="rounded-xl bg-accent px-4 py-2 font-semibold text-ground">
        {face.button}
      </button>
    )}
  </section>
  );
}
