// What a viewer says of its item (what it is, its length, when and from what it was made,
// where it was posted) and its buttons: show in folder, open project, post.
import type { RevealNote } from "../files/useReveal";
import { madeLine, type ViewerItem } from "./viewer";

export interface ViewerDetailsProps {
  item: ViewerItem;
  isStills: boolean;
  tall: boolean;
  posted: string | null;
  revealPath: string | null | undefined;
  reveal: (path: string, from: string) => Promise<void>;
  note: RevealNote | null;
  inProject: boolean;
  onOpenProject: (item: ViewerItem) => void;
  onPost?: (item: ViewerItem) => void;
}

export function ViewerDetails({ item, isStills, tall, posted, revealPath, reveal, note, inProject, onOpenProject, onPost }: ViewerDetailsProps) {
  return (
    <div className={`flex flex-col gap-4 ${tall ? "w-72 pt-6" : ""}`}>
      <div>
        <p className="font-mono text-xs uppercase tracking-wide text-ink/60">{isStills ? "Set of stills" : item.kind === "Cut" ? "Highlight" : item.kind}</p>
        {/* A name with no room to break (one long word, any script) wraps within the details and leaves the dialog its width. */}
        <h2 data-testid="viewer-name" className="font-display text-2xl [overflow-wrap:anywhere]">{item.name}</h2>
      </div>
      <dl data-testid="viewer-details" className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        <dt className="opacity-60">{isStills ? "Stills" : "Length"}</dt>
        <dd>{item.length}</dd>
        <dt className="opacity-60">Made</dt>
        <dd>{madeLine(item.at)}</dd>
        {item.project && (
          <>
            <dt className="opacity-60">Project</dt>
            <dd>{item.project}</dd>
          </>
        )}
        <dt className="opacity-60">From</dt>
        <dd className="break-all">{item.from}</dd>
        {posted && (
          <>
            <dt className="opacity-60">Posted</dt>
            <dd>{posted}</dd>
          </>
        )}
      </dl>
      <div className="flex flex-wrap gap-2">
        {revealPath && (
          <button type="button" onClick={() => void reveal(revealPath, item.key)} className="rounded-full border border-line px-4 py-2 text-sm">
            Show in folder
          </button>
        )}
        {!item.forgotten && !inProject && (
          <button type="button" onClick={() => onOpenProject(item)} className="rounded-full border border-line px-4 py-2 text-sm">
            Open project
          </button>
        )}
        {onPost && item.canPost && !item.missing && (
          <button type="button" onClick={() => onPost(item)} className="rounded-full bg-accent px-4 py-2 text-sm text-white">
            Post
          </button>
        )}
      </div>
      {note && (
        <p role="status" className="text-sm text-red-500">
          {note.text}
        </p>
      )}
    </div>
  );
}
