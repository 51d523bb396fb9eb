// A row that keeps a secret: the pass, the own AI key or the stock footage key. What is
// typed is saved on Enter or "Save"; an empty field with a stored value offers "Clear".
import { useState, type ReactNode } from "react";
import type { SettingsView } from "../../commands/settings";
import { useFleeting } from "../../core/hooks";
import { errorText } from "../../core/format";
import { useAppStores } from "../../stores/appStores";
import { accountPart } from "../../stores/settings";
import { SETTINGS_FAILURES, useSayHereOr } from "../../stores/unsaid";
import { notSaved, SettingsRow } from "../../widgets/style/rows";
import { ALARM, SAVED_MS } from "./sheet";

export interface KeyRowProps {
  title: string;
  heading?: string;
  placeholder: string;
  /** The stored value's hint, when one is stored. */
  hint: string | null;
  note?: ReactNode;
  noteAlarm?: boolean;
  save: (value: string) => Promise<SettingsView>;
  children?: ReactNode;
}

export function KeyRow({ title, heading, placeholder, hint, note, noteAlarm, save, children }: KeyRowProps) {
  const { settings, unsaid } = useAppStores();
  // A refusal that lands after the row went (another page, the sheet closed) is the sheet's to say.
  const say = useSayHereOr(unsaid, SETTINGS_FAILURES);
  const [value, setValue] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [saved, setSaved] = useFleeting<boolean>(SAVED_MS);
  const typed = value.trim() !== "";
  const run = async (text: string) => {
    setBusy(true);
    setFailure(null);
    try {
      await settings.send("account", () => save(text), accountPart);
      setValue("");
      setSaved(true);
    } catch (e) {
      say(notSaved(e), () => setFailure(errorText(e)));
    } finally {
      setBusy(false);
    }
  };
  const shownNote = failure ?? (saved ? "Saved" : note);
  return (
    <SettingsRow
      heading={heading}
      title={title}
      note={shownNote ? <span className={failure || (noteAlarm && !saved) ? ALARM : undefined}>{shownNote}</span> : undefined}
    >
      <div className="flex items-center gap-2">
        <input
          type="password"
          aria-label={title}
          value={value}
          placeholder={hint ? `stored ${hint}` : placeholder}
          onChange={(e) => setValue(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && typed && !busy) void run(value.trim());
          }}
          className="min-w-0 flex-1 rounded-lg border border-line bg-ground px-3 py-1.5 text-sm"
        />
        {typed ? (
          <button type="button" disabled={busy} onClick={() => void run(value.trim())} className="rounded-full bg-accent px-3 py-1 text-sm text-ground disabled:opacity-40">
            Save
          </button>
        ) : hint ? (
          <button type="button" disabled={busy} onClick={() => void run("")} className="rounded-full border border-line px-3 py-1 text-sm disabled:opacity-40">
            Clear
          </button>
        ) : null}
      </div>
      {children}
    </SettingsRow>
  );
}
