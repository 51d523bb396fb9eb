// Who picked the clips, said under the clip's header: the AI service's notes, or why the
// clips were picked on this computer, with a way to the account or to AI sign-in.
import { useState } from "react";
import { readText, writeText } from "../../core/storage";
import { useAppStores } from "../../stores/appStores";
import { chooserNote, NUDGE_OFF_KEY } from "./keepClips";
import { type ChosenBy } from "../../stores/foundClips";

export function ChooserNote({ chosenBy, onAccount }: { chosenBy: ChosenBy | null | undefined; onAccount: () => void }) {
  const { overlays } = useAppStores();
  const [nudgeOff, setNudgeOff] = useState(() => readText(NUDGE_OFF_KEY) === "1");
  const note = chooserNote(chosenBy);
  if (!note || (note.extra === "nudge" && nudgeOff)) return null;
  return (
    <p data-testid="chooser-note" className="flex items-center gap-2 text-sm opacity-80">
      {note.extra === "nudge" ? (
        <>
          <button type="button" title="Tovu AI reads what was said and picks the lines worth posting" onClick={() => overlays.openSignIn("new")} className="underline">
            Sharper picks with Tovu AI
          </button>
          <button
            type="button"
            aria-label="Don't show this again"
            title="Don't show this again"
            onClick={() => {
              writeText(NUDGE_OFF_KEY, "1");
              setNudgeOff(true);
            }}
          >
            ×
          </button>
        </>
      ) : (
        <>
          {note.text}
          {note.extra === "account" && (
            <button type="button" onClick={onAccount} className="rounded-full border border-line px-3 py-0.5">
              Account
            </button>
          )}
        </>
      )}
    </p>
  );
}
