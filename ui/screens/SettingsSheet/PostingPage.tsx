// Posting: a row per place clips post to, with its connection, whether new clips post
// there, and the tags offered on every caption.
import * as desktop from "../../commands/desktop";
import type { PlatformConnection, PlatformKey } from "../../commands/social";
import { useStore } from "../../core/hooks";
import { PlatformMark } from "../../widgets/post/PlatformMark";
import { TARGETS, type PostTarget } from "../../stores/postRules";
import { useAppStores } from "../../stores/appStores";
import { SettingsRow, SmallButton, Switch } from "../../widgets/style/rows";
import { NO_ACT } from "../../stores/socialConnections";
import { ALARM, postingRow } from "./sheet";

const link = "text-accent underline underline-offset-2";

function TargetRow({ target, first, open, connections, on, onSwitch }: { target: PostTarget; first: boolean; open: string[]; connections: PlatformConnection[]; on: boolean; onSwitch: (on: boolean) => void }) {
  const { connections: connectionsStore } = useAppStores();
  const platform = target.platform as PlatformKey;
  // The connect under way is the page's: a sheet opened again shows it as it stands.
  const { phase, error } = useStore(connectionsStore.acts)[platform] ?? NO_ACT;
  const row = postingRow(target, { open, connections, phase, error, now: Date.now() });
  const button = () => {
    switch (row.button) {
      case "Cancel":
        return (
          <SmallButton disabled={phase === "cancelling"} onClick={() => connectionsStore.cancelConnect(platform)}>
            {phase === "cancelling" ? "Cancelling…" : "Cancel"}
          </SmallButton>
        );
      case "Disconnect":
        return (
          <SmallButton disabled={phase !== "idle"} onClick={() => void connectionsStore.disconnect(platform)}>
            {phase === "disconnecting" ? "Disconnecting…" : "Disconnect"}
          </SmallButton>
        );
      case "Connect":
      case "Reconnect":
        return (
          <SmallButton disabled={phase !== "idle"} onClick={() => void connectionsStore.connect(platform)}>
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
