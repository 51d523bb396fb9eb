// What the clip editor is handed: the clip, its video and look, what may be done, and the
// owner's operations its changes go to.
import type { ClipEdit } from "../../commands/clips";
import type { AskState } from "../../stores/clips";
import type { ClipStyle } from "../../stores/clipStyle";
import type { SoundSettings } from "../music";
import type { EditorClip, EditorSaveState } from "./clipEditor";

export type ClipEditorClip = EditorClip;

export type ClipPatch = ClipEdit;

/** A change of the clip: a patch, or how to make one from the clip as stored when it goes out (null: nothing to change by then). */
export type ClipChange = ClipPatch | ((clip: ClipEditorClip) => ClipPatch | null);

export interface ClipEditorProps {
  fileHash: string;
  clip: ClipEditorClip;
  name: string;
  rank: number;
  count: number;
  media: { proxyPath: string | null; peaks: (number | null)[] | null; peaksHz: number } | null;
  style: ClipStyle;
  /** The output shape's aspect, and the source's. */
  aspect: number;
  sourceAspect: number;
  durationS: number;
  joins: number[];
  aiOn: boolean;
  ownKey: boolean;
  hasStockKey: boolean;
  editable: boolean;
  canSave: boolean;
  busyTitle: string | null;
  saveState: EditorSaveState;
  /** Present for the side panel. */
  aside?: { onClose: () => void; onFull?: () => void };
  onPrev: () => void;
  onNext: () => void;
  onBack: () => void;
  onEdit: (change: ClipChange) => Promise<void>;
  onSave: () => void;
  /** Gives every clip of the video this sound. */
  onSoundAll: (music: SoundSettings | null) => Promise<void>;
  /** Holds a change begun but not yet saved (a volume being slid) on the clips' line. */
  hold?: (ask: () => void) => () => void;
  onReveal: (path: string) => void;
  onSuggestHooks: () => Promise<void>;
  onSuggestBroll: () => Promise<void>;
  /** The clip's AI asks as its owner keeps them: on their way, or the failure of the last. */
  asking?: { hooks: AskState; broll: AskState };
}
