// Keep with no clip to show: still finding, stopped before anything was found, or none yet.
import type { ReactNode } from "react";
import type { EmptyFace } from "./keepClips";

export function KeepEmpty({ face, statusLines, onSetUp }: { face: EmptyFace; statusLines: ReactNode; onSetUp: () => void }) {
  return (
    <section data-screen="clips" className="flex flex-col gap-4 py-6">
      <h1 className="px-10 font-display text-4xl">{face.heading}</h1>
      {statusLines}
      {face.title && (
        <div className="flex flex-col items-start gap-2 px-10">
          <h2 className="text-xl font-semibold">{face.title}</h2>
          {face.line && <p className="opacity-70">{face.line}</p>}
          {face.button && (
            <button type="button" onClick={onSetUp} className="rounded-xl bg-accent px-4 py-2 font-semibold text-ground">
              {face.button}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
