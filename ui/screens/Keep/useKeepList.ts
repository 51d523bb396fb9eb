// The clips of the video open in Keep, through its clips store: read when the screen opens
// and again as its clip job moves on, edited one at a time, and changes taken back; the
// errors to show.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../core/format";
import { useStore, useUndoPress } from "../../core/hooks";
import type { AppStores } from "../../stores/app";
import type { ClipJob } from "../../stores/clipJobs";
import type { ClipChange } from "../../widgets/clipEditor/editorProps";
import { clipKey, readDropped } from "../../widgets/review/review";
import type { FoundClip, FoundClips } from "../../stores/foundClips";
import { Refused } from "../../stores/clips";

/**
 * `takenBack` is told of the clip whose change (a keep, a drop, a trim) Undo took back, so the
 * page shows which change that was (a drop of an undecided clip is no change to take back, so
 * Undo may reach an older one).
 */
export function useKeepList(
  stores: AppStores, fileHash: string, jobHere: ClipJob | null, setDropped: (key: string, on: boolean) => void, takenBack: (clip: FoundClip) => void,
) {
  const clipsStore = useMemo(() => stores.clips.open(fileHash), [stores.clips, fileHash]);
  const { view: shown, loaded, failures: unsaid } = useStore(clipsStore);
  const view: FoundClips | null = shown;
  const undoState = useStore(clipsStore.undo);
  const [shownErrors, setErrors] = useState<string[]>([]);
  // A change's failure is the clips store's to keep until read, so one after the user left is said on return.
  const errors = [...shownErrors, ...(unsaid ?? [])];
  const open = useRef(fileHash);
  open.current = fileHash;
  const told = useRef(takenBack);
  told.current = takenBack;

  const showError = useCallback((text: string) => setErrors((e) => [...e, text]), []);
  const dismissError = (at: number) =>
    at < shownErrors.length ? setErrors((e) => e.filter((_t, i) => i !== at)) : clipsStore.dismissFailure(at - shownErrors.length);
  /** Shows a failure while the video it belongs to is still open. */
  const failedFor = useCallback(
    (hash: string) => (failure: unknown) => void (open.current === hash && !(failure instanceof Refused) && showError(errorText(failure))),
    [showError],
  );

  const load = useCallback(() => clipsStore.load().then(() => undefined, failedFor(fileHash)), [clipsStore, fileHash, failedFor]);
  useEffect(() => void load(), [load]);

  // Read again when this video's clip job ends or saves another clip.
  const finishedAt = jobHere?.finishedAt ?? null;
  const savedCount = jobHere?.savedStartS.length ?? 0;
  useEffect(() => {
    if (finishedAt !== null || savedCount > 0) void load();
  }, [finishedAt, savedCount, load]);

  const edit = useCallback(
    async (target: FoundClip, change: ClipChange) => {
      const key = clipKey(target);
      // A keep clears the clip's drop mark, and taking it back puts the mark back; taking a
      // drop back clears its mark. Whatever is taken back, its clip is shown.
      const dropped = typeof change !== "function" && change.kept === false;
      const unmarked = typeof change !== "function" && change.kept === true && readDropped(fileHash).includes(key);
      if (unmarked) setDropped(key, false);
      const alsoOnUndo = () => {
        if (dropped || unmarked) setDropped(key, unmarked);
        told.current(target);
      };
      // A change given as a function is worked out when it goes out, on the clip as stored then.
      await clipsStore.edit(target, change, { alsoOnUndo }).catch(() => undefined);
    },
    [clipsStore, fileHash, setDropped],
  );

  const runUndo = useCallback(() => clipsStore.undoNewest(), [clipsStore]);
  useUndoPress(runUndo);

  return { clipsStore, view, loaded, errors, showError, dismissError, failedFor, load, edit, runUndo, undoState, newest: clipsStore.undo.newest() };
}
