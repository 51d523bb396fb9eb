// The clip editor of Keep, beside the list or full-size: whether it is open, and what it is
// handed for the shown clip (its edits, suggestions and sound go through the clips store).
import { useEffect, useRef, useState } from "react";
import * as clipCommands from "../../commands/clips";
import * as desktopCommands from "../../commands/desktop";
import type { SettingsView } from "../../commands/settings";
import { errorText } from "../../core/format";
import type { ClipJob } from "../../stores/clipJobs";
import type { ClipStyle } from "../../stores/clipStyle";
import type { VideoClips } from "../../stores/clips";
import type { ClipChange, ClipEditorProps } from "../../widgets/clipEditor/editorProps";
import type { MediaView } from "../../commands/media";
import { BUSY_TITLE } from "../startHolds";
import { saveState } from "./keepClips";
import { displayName, type FoundClip, type FoundClips } from "../../stores/foundClips";

export interface EditorFacts {
  fileHash: string;
  paths: string[];
  view: FoundClips | null;
  clipsStore: VideoClips;
  job: ClipJob | null;
  settings: SettingsView | null;
  aiOn: boolean;
  media: MediaView | null;
  style: ClipStyle;
  aspect: number;
  sourceAspect: number;
  lengthS: number;
  saving: boolean;
  canWork: boolean;
  position: number;
  cycle: (by: 1 | -1) => void;
  edit: (target: FoundClip, change: ClipChange) => Promise<void>;
  saveOne: (target: FoundClip) => void;
  showError: (text: string) => void;
}

export function useKeepEditor(f: EditorFacts) {
  const [editing, setEditing] = useState(false);
  const [full, setFull] = useState(false);
  const { fileHash, paths, view, clipsStore } = f;
  const clips = view?.clips ?? [];

  // Clips found again: the open editor closes.
  const madeAt = view?.madeAt ?? null;
  const lastMadeAt = useRef<string | null>(null);
  useEffect(() => {
    if (madeAt === null) return;
    if (lastMadeAt.current !== null && lastMadeAt.current !== madeAt) {
      setEditing(false);
      setFull(false);
    }
    lastMadeAt.current = madeAt;
  }, [madeAt]);

  const suggest = (what: "hooks" | "broll", ask: typeof clipCommands.suggestHooks, target: FoundClip) =>
    clipsStore.suggest(target, (at) => ask(fileHash, paths, at.startS, at.endS), what).then(() => undefined);
  const reveal = (path: string) => desktopCommands.reveal(path).catch((failure) => f.showError(`${errorText(failure)} Save it again to make a new one.`));
  // One sound for every clip: each clip in file order, one after another; the last list shows.
  // A failure is said by the clips store and passed on, so the panel does not say every clip has it.
  const soundAll = async (music: unknown) => {
    for (const c of clips) await clipsStore.edit(c, { music });
  };

  const propsOf = (target: FoundClip, at: number): ClipEditorProps => {
    const state = saveState(target, at + 1, f.job, fileHash);
    const media = f.media;
    return {
      fileHash,
      clip: target,
      name: displayName(target),
      rank: f.position + 1,
      count: clips.length,
      media: media ? { proxyPath: media.proxyPath ?? null, peaks: media.peaks ?? null, peaksHz: media.peaksHz } : null,
      style: f.style,
      aspect: f.aspect,
      sourceAspect: f.sourceAspect,
      durationS: f.lengthS,
      joins: Array.isArray(view?.joins) ? (view.joins as unknown[]).filter((j): j is number => typeof j === "number") : [],
      aiOn: f.aiOn,
      ownKey: f.settings?.aiVia === "key",
      hasStockKey: f.settings?.hasStockKey === true,
      editable: !f.saving,
      canSave: f.canWork,
      busyTitle: f.canWork ? null : BUSY_TITLE,
      saveState: state === "unsaved" ? null : state,
      onPrev: () => f.cycle(-1),
      onNext: () => f.cycle(1),
      onBack: () => setFull(false),
      onEdit: (change: ClipChange) => f.edit(target, change),
      onSave: () => f.saveOne(target),
      onSoundAll: soundAll,
      hold: clipsStore.hold,
      onReveal: (path: string) => void reveal(path),
      onSuggestHooks: () => suggest("hooks", clipCommands.suggestHooks, target),
      onSuggestBroll: () => suggest("broll", clipCommands.suggestBroll, target),
      asking: { hooks: clipsStore.askOf("hooks", target), broll: clipsStore.askOf("broll", target) },
    };
  };

  return { editing, toggleEditing: () => setEditing((o) => !o), closeEditing: () => setEditing(false), full, openFull: () => setFull(true), propsOf };
}
