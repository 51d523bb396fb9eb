// General: the look, where things go, the watch folder, recent videos, Claude and updates.
import { useEffect, useState } from "react";
import * as account from "../../commands/account";
import type { McpSetup } from "../../commands/account";
import * as desktop from "../../commands/desktop";
import type { Preferences, SettingsView } from "../../commands/settings";
import { pickFolder } from "../../core/files";
import { errorText } from "../../core/format";
import { useFleeting, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { SETTINGS_FAILURES, useSayHereOr } from "../../stores/unsaid";
import type { ThemeChoice } from "../../core/theme";
import { notSaved, SettingsRow, SmallButton, SwitchRow } from "../../widgets/style/rows";
import { UpdatesRow } from "../../widgets/update/UpdatesRow";
import { AppearanceRow } from "./Appearance";
import { ALARM, claudeNote, COPIED_MS, watchNote } from "./sheet";

export interface GeneralPageProps {
  settings: SettingsView;
  onPreferences: (p: Preferences) => void;
  onTheme: (choice: ThemeChoice) => void;
  claude: ClaudeConnect;
}

/** Adding Tovu to Claude's settings: on its way, and its last result. */
export interface ClaudeConnect {
  busy: boolean;
  result: { text: string; alarm: boolean } | null;
  connect: () => void;
}

/**
 * Kept by the settings sheet, not the page: an answer that comes while another page is shown is
 * said on return, and a failure after the sheet closed the next time it opens.
 */
export function useClaudeConnect(): ClaudeConnect {
  const { unsaid } = useAppStores();
  const say = useSayHereOr(unsaid, SETTINGS_FAILURES);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<ClaudeConnect["result"]>(null);
  const connect = async () => {
    setBusy(true);
    try {
      await account.connectClaudeDesktop();
      setResult({ text: "Added. Quit Claude fully and open it again to use Tovu there.", alarm: false });
    } catch (e) {
      const text = errorText(e);
      say(text, () => setResult({ text, alarm: true }));
    } finally {
      setBusy(false);
    }
  };
  return { busy, result, connect: () => void connect() };
}

const alarm = (text: string) => <span className={ALARM}>{text}</span>;

// A refused folder is said once, in this row, under the folder that stays in use.
function OutputFolderRow({ settings }: Pick<GeneralPageProps, "settings">) {
  const { settings: settingsStore, unsaid } = useAppStores();
  const [failure, setFailure] = useState<string | null>(null);
  const say = useSayHereOr(unsaid, SETTINGS_FAILURES);
  const folder = settings.outputDir ?? "";
  const reveal = () => {
    setFailure(null);
    desktop.revealNearest(folder).catch((e) => setFailure(errorText(e)));
  };
  const change = async () => {
    setFailure(null);
    const chosen = await pickFolder(folder).catch(() => null);
    if (!chosen) return;
    await settingsStore.savePreferences({ outputDir: chosen }).catch((e) => say(notSaved(e), () => setFailure(errorText(e))));
  };
  return (
    <SettingsRow
      heading="Where things go, and what you see"
      title="Where things are saved"
      note={
        <>
          <span className="block select-text">{folder}</span>
          {failure && <span className="block">{alarm(failure)}</span>}
        </>
      }
      control={
        <span className="flex gap-1">
          <SmallButton onClick={reveal}>Open</SmallButton>
          <SmallButton onClick={() => void change()}>Change</SmallButton>
        </span>
      }
    />
  );
}

function WatchRow() {
  const { watch: watchStore, unsaid } = useAppStores();
  const watch = useStore(watchStore);
  const [failure, setFailure] = useState<string | null>(null);
  const say = useSayHereOr(unsaid, SETTINGS_FAILURES);
  const set = async (folder: string | null) => {
    setFailure(null);
    await watchStore.choose(folder).catch((e) => say(notSaved(e), () => setFailure(errorText(e))));
  };
  const choose = async () => {
    const chosen = await pickFolder(watch.folder).catch(() => null);
    if (chosen) await set(chosen);
  };
  const trouble = failure ?? watch.note;
  return (
    <SettingsRow
      title="Watch a folder"
      note={
        <>
          {watch.folder && <span className="block select-text">{watch.folder}</span>}
          <span className="block">{watchNote(watch)}</span>
          {trouble && <span className={`block ${ALARM}`}>{trouble}</span>}
        </>
      }
      control={
        <span className="flex gap-1">
          {watch.folder && <SmallButton onClick={() => void set(null)}>Stop</SmallButton>}
          <SmallButton onClick={() => void choose()}>{!watch.folder ? "Choose" : watch.gone && !watch.present ? "Choose again" : "Change"}</SmallButton>
        </span>
      }
    />
  );
}

function ClaudeRow({ claude }: { claude: ClaudeConnect }) {
  const [setup, setSetup] = useState<McpSetup | null>(null);
  const { result, busy, connect } = claude;
  const [copied, setCopied] = useFleeting<boolean>(COPIED_MS);
  // Read again once a connect has answered.
  useEffect(() => {
    let live = true;
    account.mcpSetup().then((s) => live && setSetup(s), () => undefined);
    return () => {
      live = false;
    };
  }, [result]);
  if (!setup?.server || !setup.claudeDesktop) return null;
  const command = setup.claudeCodeCommand;
  const note = claudeNote({ state: setup.claudeDesktopState, result: result?.text ?? null });
  return (
    <SettingsRow
      heading="Claude"
      title="Use Tovu from Claude"
      note={
        <>
          <span className={`block ${result?.alarm ? ALARM : ""}`}>{note}</span>
          {command && (
            <button type="button" className="underline" onClick={() => void navigator.clipboard?.writeText(command).then(() => setCopied(true), () => undefined)}>
              {copied ? "Copied. Paste it into a terminal." : "Using Claude Code? Copy the command"}
            </button>
          )}
        </>
      }
      control={setup.claudeDesktopState !== "connected" ? <SmallButton disabled={busy} onClick={connect}>Connect</SmallButton> : undefined}
    />
  );
}

export function GeneralPage({ settings, onPreferences, onTheme, claude }: GeneralPageProps) {
  return (
    <div className="divide-y divide-line">
      <AppearanceRow onChoice={onTheme} />
      <OutputFolderRow settings={settings} />
      <WatchRow />
      <SwitchRow label="Show recent videos on Projects" checked={settings.showRecents !== false} onChange={(on) => onPreferences({ showRecents: on })} />
      <ClaudeRow claude={claude} />
      <UpdatesRow />
    </div>
  );
}
