// Keep's list face: the heading with undo, the shown clip's header and chooser note, the
// carousel, the side editor, then the timeline and the make sheet handed in.
import { useRef, type ReactNode } from "react";
import { useLayoutGlide } from "../../core/motion";
import { undoKeyLabel } from "../../core/shortcuts";
import { ClipEditor } from "../../widgets/clipEditor/ClipEditor";
import { type ClipEditorProps } from "../../widgets/clipEditor/editorProps";
import { Carousel, type CarouselProps } from "../../widgets/review/Carousel";
import { ClipHeader, type ClipHeaderProps } from "../../widgets/review/ClipHeader";
import { SidePanel } from "../../widgets/review/panels";
import { ChooserNote } from "./ChooserNote";
import type { ChosenBy } from "../../stores/foundClips";

export interface KeepListProps {
  heading: string;
  /** `waiting`: a newer change than the one named is on its way, and Undo waits for it. */
  undo: { label: string | null; running: boolean; waiting: boolean; run: () => void };
  statusLines: ReactNode;
  header: ClipHeaderProps;
  /** The order button, offered with more than one clip. */
  order: { label: string; toggle: () => void } | null;
  chosenBy: ChosenBy | null | undefined;
  onAccount: () => void;
  carousel: CarouselProps;
  editor: { open: boolean; windowWidth: number; props: ClipEditorProps | null; onClose: () => void; onFull: () => void };
  timeline: ReactNode;
  dialog: ReactNode;
}

export function KeepList(p: KeepListProps) {
  const { undo, order, editor } = p;
  // The clip header folds away while the side editor is open: the carousel glides to its new place.
  const stage = useRef<HTMLDivElement>(null);
  useLayoutGlide(stage, editor.open ? "editing" : "looking");
  return (
    <section data-screen="clips" className="flex min-h-[calc(100vh-9rem)] flex-col gap-3 py-4">
      <div className="flex items-center gap-4 px-10">
        <h1 data-testid="keep-heading" className="font-display text-4xl">
          {p.heading}
        </h1>
        {undo.label && (
          <button type="button" data-testid="undo" title={undoKeyLabel()} disabled={undo.waiting} onClick={undo.run} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
            Undo {undo.label}
          </button>
        )}
        {undo.running && <span className="text-xs opacity-60">…</span>}
      </div>
      {p.statusLines}
      <div className="flex min-h-0 flex-1 px-10">
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <ClipHeader
            {...p.header}
            extras={
              order ? (
                <button type="button" title="Change the order the clips are in" onClick={order.toggle} className="rounded border border-line px-2 py-0.5">
                  {order.label}
                </button>
              ) : null
            }
          />
          <ChooserNote chosenBy={p.chosenBy} onAccount={p.onAccount} />
          <div ref={stage} data-glide="carousel" className="min-h-[320px] flex-1">
            <Carousel {...p.carousel} />
          </div>
        </div>
        <SidePanel open={editor.open} windowWidth={editor.windowWidth}>
          {editor.props && <ClipEditor {...editor.props} aside={{ onClose: editor.onClose, onFull: editor.onFull }} />}
        </SidePanel>
      </div>
      {p.timeline}
      {p.dialog}
    </section>
  );
}
