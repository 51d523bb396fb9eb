// Asks before a project is deleted, and whether what Tovu made goes to the bin with it.
import { useEffect, useRef, useState } from "react";
import { deleteProject, type DeleteReport } from "../../commands/library";
import { errorText } from "../../core/format";
import { useShortcuts } from "../../core/hooks";

const CLOSING_MS = 200;

export function DeleteDialog(props: {
  fileHash: string;
  name: string;
  onClose: () => void;
  onDeleted: (trashMade: boolean, report: DeleteReport) => void;
}) {
  const { fileHash, name, onClose, onDeleted } = props;
  const [trashMade, setTrashMade] = useState(false);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [closing, setClosing] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  const close = () => {
    if (closing) return;
    setClosing(true);
    setTimeout(onClose, CLOSING_MS);
  };
  useShortcuts("Delete project", [{ key: "escape", does: "close without deleting", whileTyping: true, run: close }], true);

  const confirm = async () => {
    setWorking(true);
    setError(null);
    try {
      const report = await deleteProject(fileHash, trashMade);
      onDeleted(trashMade, report);
    } catch (failure) {
      setError(`Tovu couldn't delete it. (${errorText(failure)})`);
      setWorking(false);
    }
  };

  return (
    <div
      className={`fixed inset-0 z-40 flex items-center justify-center bg-black/40 transition-opacity duration-200 ${closing ? "opacity-0" : "opacity-100"}`}
      onMouseDown={(e) => e.target === e.currentTarget && close()}
    >
      <div role="dialog" aria-modal="true" aria-label="Delete project" className="flex w-[26rem] flex-col gap-4 rounded-2xl bg-ground p-6 shadow-xl">
        <h3 className="font-display text-2xl uppercase">Delete project</h3>
        <p className="font-semibold break-words">{name}</p>
        <p className="text-sm opacity-70">Your original video stays where it is.</p>
        <label className="flex items-start gap-2 text-sm">
          <input type="checkbox" checked={trashMade} onChange={(e) => setTrashMade(e.target.checked)} className="mt-1" />
          <span>Also move what Tovu made — the clips, highlight and stills — to the Trash</span>
        </label>
        {error && (
          <p role="alert" className="text-sm text-red-700">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button ref={cancel} type="button" onClick={close} className="rounded-full border border-line px-4 py-2">
            Cancel
          </button>
          <button type="button" disabled={working} onClick={() => void confirm()} className="rounded-full bg-red-700 px-4 py-2 text-white disabled:opacity-60">
            {working ? "Deleting…" : "Delete"}
          </button>
        </div>
      </div>
    </div>
  );
}
