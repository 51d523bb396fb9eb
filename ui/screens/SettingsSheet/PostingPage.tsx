// Posting: a row per place clips post to, with its connection, whether new clips post
// there, and the tags offered on every caption.
import { useState } from "react";
import * as desktop from "../../commands/desktop";
import * as social from "../../commands/social";
import type { PlatformConnection, PlatformKey } from "../../commands/social";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { PlatformMark } from "../../widgets/post/PlatformMark";
import { TARGETS, type PostTarget } from "../../stores/postRules";
import { useAppStores } from "../../stores/appStores";
import { SettingsRow, SmallButton, Switch } from "../../widgets/style/rows";
import { ALARM, postingRow, type ConnectPhase } from "./sheet";

const link = "text-accent underline underline-offset-2";

function TargetRow({ target, first, open, connections, on, onSwitch }: { target: PostTarget; first: boolean; open: string[]; connections: PlatformConnection[]; on: boolean; onSwitch: (on: boolean) => void }) {
  const { connections: connectionsStore } = useAppStores();
  const [phase, setPhase] = useState<ConnectPhase>("idle");
  const [error, setError] = useState<string | null>(null);
  const row = postingRow(target, { open, connections, phase, error, now: Date.now() });
  const platform = target.platform as PlatformKey;
  const act = async (next: ConnectPhase, action: () => Promise<unknown>, changes: boolean) => {
    setPhase(next);
    setError(null);
    try {
      await action();
      if (changes) void connectionsStore.load();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setPhase("idle");
    }
  };
  const button = () => {
    switch (row.button) {
      case "Cancel":
        return (
          <SmallButton disabled={phase === "cancelling"} onClick={() => {
              setPhase("cancelling");
              void social.cancelConnect().catch(() => undefined);
            }}>
            {phase === "cancelling" ? "Cancelling…" : "Cancel"}
          </SmallButton>
        );
      case "Disconnect":
        return (
          <SmallButton disabled={phase !== "idle"} onClick={() => void act("disconnecting", () => social.disconnectPlatform(platform), true)}>
            {phase === "disconnecting" ? "Disconnecting…" : "Disconnect"}
          </SmallButton>
        );
      case "Connect":
      case "Reconnect":
        return (
          <SmallButton disabled={phase !== "idle"} onClick={() => void act("connecting", () => social.connectPlatform(platform), true)}>
            {row.button}
          </SmallButton>
        );
      default:
        return null;
    }
  };
  return (
    <SettingsRow
      heading={first ? "The switch sets where new clips post" : undefined}
      title={
        <span className="flex items-center gap-2">
          <PlatformMark target={target.key} size={18} />
          {target.name}
        </span>
      }
      note={
        <span className={row.alarm ? ALARM : row.live ? "text-fern" : undefined}>
          {row.note}
          {row.extra === "google" && (
            <>
              {" · "}
              <button type="button" className={link} title="Google's page of apps with access to your account, where Tovu's can be removed" onClick={() => void desktop.openGoogleAccess().catch(() => undefined)}>
                Manage at Google
              </button>
            </>
          )}
          {row.extra === "terms" && (
            <>
              {" "}
              <button type="button" className={link} onClick={() => void desktop.openYouTubeTerms().catch(() => undefined)}>
                YouTube's Terms of Service
              </button>
              .
            </>
          )}
        </span>
      }
      control={
        <span className="flex items-center gap-2">
          {button()}
          <Switch label={`New clips post to ${target.name}`} checked={on} disabled={target.soon} onChange={onSwitch} />
        </span>
      }
    />
  );
}

export function PostingPage({ open, connections }: { open: string[]; connections: PlatformConnection[] }) {
  const { posting } = useAppStores();
  const { targets, tags } = useStore(posting);
  const turn = (key: string, on: boolean) => posting.setDefaultTargets(on ? [...targets, key] : targets.filter((k) => k !== key));
  return (
    <div className="divide-y divide-line">
      {TARGETS.map((target, i) => (
        <TargetRow key={target.key} target={target} first={i === 0} open={open} connections={connections} on={!target.soon && targets.includes(target.key)} onSwitch={(on) => turn(target.key, on)} />
      ))}
      <SettingsRow heading="Tags" title="Your tags" note="Offered on every caption in Post.">
        <input
          aria-label="Your tags"
          value={tags}
          placeholder="#podcast #yourshow"
          onChange={(e) => posting.setTags(e.target.value)}
          className="w-full rounded-lg border border-line bg-ground px-3 py-1.5 text-sm"
        />
      </SettingsRow>
    </div>
  );
}
