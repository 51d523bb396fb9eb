// This computer: the graphics card, making ahead, problem reports, ffmpeg and the
// temporary files.
import { useState } from "react";
import * as desktop from "../../commands/desktop";
import type { HealthAnswer } from "../../commands/desktop";
import * as media from "../../commands/media";
import type { Preferences, SettingsView } from "../../commands/settings";
import { errorText, sizeLabel } from "../../core/format";
import { failureKind } from "../../commands/call";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { startHold, useRefusalGoes } from "../startHolds";
import { SettingsRow, SmallButton, SwitchRow } from "../../widgets/style/rows";
import { ALARM, ffmpegRow, type CacheBytes } from "./sheet";

export interface Cleared {
  text: string;
  alarm: boolean;
  /** The engine refused it as busy with a job. */
  busy?: boolean;
}

export interface ComputerPageProps {
  settings: SettingsView;
  health: HealthAnswer | null;
  cacheBytes: CacheBytes;
  onCacheBytes: (bytes: number) => void;
  /** The last clear's outcome, and whether one is on its way, kept while the sheet is open. */
  cleared: Cleared | null;
  onCleared: (cleared: Cleared | null) => void;
  clearing: boolean;
  onClearing: (clearing: boolean) => void;
  onPreferences: (p: Preferences) => void;
}

function TemporaryFiles({ settings, cacheBytes, onCacheBytes, cleared: result, onCleared: setResult, clearing, onClearing: setClearing }: Omit<ComputerPageProps, "health" | "onPreferences">) {
  const { run, clipJobs } = useAppStores();
  useStore(run); // follows what the engine runs, for Clear
  const hold = startHold("clear", "", run, useStore(clipJobs));
  // A refusal while a job ran goes once nothing holds Clear.
  useRefusalGoes(result?.busy === true, hold.held, () => setResult(null));
  const [revealFailure, setRevealFailure] = useState<string | null>(null);
  const clear = async () => {
    setClearing(true);
    try {
      const freed = await media.clearCache();
      setResult({ text: `Freed ${sizeLabel(freed)}.`, alarm: false });
      onCacheBytes(await media.cacheSize().catch(() => 0));
    } catch (e) {
      setResult({ text: errorText(e), alarm: true, busy: failureKind(e) === "busy" });
    } finally {
      setClearing(false);
    }
  };
  const reveal = () => {
    setRevealFailure(null);
    desktop.revealNearest(settings.workDir ?? "").catch((e) => setRevealFailure(errorText(e)));
  };
  const note = revealFailure
    ? { text: revealFailure, alarm: true }
    : (result ?? { text: cacheBytes === "measuring" ? "Measuring…" : cacheBytes === null ? "" : sizeLabel(cacheBytes), alarm: false });
  return (
    <SettingsRow
      title="Temporary files"
      note={<span className={note.alarm ? ALARM : undefined}>{note.text}</span>}
      control={
        <span className="flex gap-1">
          <SmallButton onClick={reveal}>Open</SmallButton>
          <SmallButton disabled={clearing || cacheBytes === 0 || hold.held} title={clearing ? undefined : (hold.sentence ?? undefined)} onClick={() => void clear()}>
            {clearing ? "Clearing…" : "Clear"}
          </SmallButton>
        </span>
      }
    />
  );
}

export function ComputerPage({ health, onPreferences, ...files }: ComputerPageProps) {
  const { overlays } = useAppStores();
  const { settings } = files;
  const ffmpeg = ffmpegRow(health);
  const makeAhead = settings.makeAhead === true;
  return (
    <div className="divide-y divide-line">
      <SwitchRow label="Use the graphics card" checked={settings.hwaccel === true} onChange={(on) => onPreferences({ hwaccel: on })} />
      <SwitchRow
        label="Make ahead while I look"
        note={makeAhead ? "Makes in the background while you choose" : "Easier on battery"}
        checked={makeAhead}
        onChange={(on) => onPreferences({ makeAhead: on })}
      />
      <SettingsRow
        title="Report a problem"
        note="A few words to Tovu about what went wrong. Never your video."
        control={<SmallButton onClick={() => overlays.openReport("Settings")}>Write to Tovu</SmallButton>}
      />
      {ffmpeg && (
        <SettingsRow
          title={<span className={ALARM}>ffmpeg</span>}
          note={
            <span className={ALARM}>
              {ffmpeg.note}
              {ffmpeg.path && <span className="block select-text font-mono">{ffmpeg.path}</span>}
            </span>
          }
          control={<span className={`text-xs ${ALARM}`}>{ffmpeg.status}</span>}
        />
      )}
      <TemporaryFiles {...files} />
    </div>
  );
}
