// The Post screen with nothing to post: what to do to have something.
import type { ReactNode } from "react";

export interface PostEmptyProps {
  heading: ReactNode;
  failure: string | null;
  /** How many clips were found for the video. */
  found: number;
  onClips: () => void;
  onHighlight?: () => void;
}

export function PostEmpty({ heading, failure, found, onClips, onHighlight }: PostEmptyProps) {
  return (
    <section data-screen="publish" className="flex flex-col items-center gap-3 px-10 py-16 text-center">
      {heading}
      {failure && <p className="text-sm text-red-500">{failure}</p>}
      <p className="text-lg font-semibold">{found ? "No clips kept yet" : "Nothing to post yet"}</p>
      <p className="max-w-xl text-sm opacity-80">
        {found
          ? `Tovu found ${found} ${found === 1 ? "clip" : "clips"}, and none is kept. Keep the ones worth posting and make them, and they will be here.${onHighlight ? " A highlight can be posted too, once it is made." : ""}`
          : onHighlight
            ? "Make the highlight and it will be here to post, with or without clips. Or keep a clip and make it."
            : "Keep a clip and make it, and it will be here to post."}
      </p>
      <div className="flex gap-3">
        {onHighlight && (
          <button type="button" onClick={onHighlight} className="rounded-full bg-accent px-4 py-2 text-white">
            Make the highlight
          </button>
        )}
        <button type="button" onClick={onClips} className="rounded-full border border-line px-4 py-2">
          {onHighlight ? "Choose clips" : "Go to Keep"}
        </button>
      </div>
    </section>
  );
}
