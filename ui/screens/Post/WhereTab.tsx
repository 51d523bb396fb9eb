// The composer's Where tab: the targets to post to, how each post went, and posting this row
// alone now.
import { useState } from "react";
import * as desktop from "../../commands/desktop";
import * as social from "../../commands/social";
import { errorText } from "../../core/format";
import { NO_OUTCOME } from "../../stores/postingQueue";
import { isConnected, TARGETS, targetOf, wordsFor } from "../../stores/postRules";
import { useOpenPlatformsRead } from "../../stores/useConnections";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { hasNews, inFlight, openedNote, sendable, toggledTargets, whereLabel, whereLine, type TargetFacts } from "./composer";
import type { PostComposerProps } from "./composerProps";
import { PlatformMark } from "../../widgets/post/PlatformMark";
import { TargetLine } from "./TargetLine";

/** Said when the server that names the platforms to connect could not be reached. */
export const PLATFORMS_UNREADABLE = "Tovu can't read which platforms it can connect to right now. Check the connection and open Post again.";

const copy = (text: string) => navigator.clipboard.writeText(text).then(() => true, () => false);

export function WhereTab({ post, caption, clip, change, outcomes, tell, send, now }: PostComposerProps & { now: Date }) {
  // The Post screen reads the connections when it opens; the tab follows that list.
  const { connections: connectionsStore, overlays } = useAppStores();
  const connections = useStore(connectionsStore);
  const { list: openPlatforms, unreadable } = useOpenPlatformsRead();
  const [showAll, setShowAll] = useState(false);
  const [said, setSaid] = useState<Record<string, string>>({});
  const [asking, setAsking] = useState<string | null>(null);
  const connectionOf = (key: string) => {
    const platform = targetOf(key)?.platform;
    return connections.find((c) => c.platform === platform && isConnected(c, now.getTime())) ?? null;
  };
  const facts = (key: string): TargetFacts => ({
    outcome: outcomes[key] ?? NO_OUTCOME,
    postedAt: post.posted[key] ?? null,
    connected: !!connectionOf(key),
    words: wordsFor(post, key, caption),
    now,
  });
  const busy = post.to.some((k) => inFlight(facts(k).outcome));
  const ready = sendable(post.to, facts);
  const chosen = TARGETS.filter((t) => post.to.includes(t.key));
  const shown = chosen.filter((t) => showAll || hasNews(t.key, facts(t.key)));
  const hidden = chosen.length - chosen.filter((t) => hasNews(t.key, facts(t.key))).length;
  const name = (key: string) => targetOf(key)?.name ?? key;
  const canConnect = (key: string) => {
    const platform = targetOf(key)?.platform;
    return !!platform && (openPlatforms.includes(platform) || connections.some((c) => c.platform === platform));
  };
  const mark = (key: string, time: string | null) =>
    change((p) => {
      const posted = { ...p.posted };
      if (time === null) delete posted[key];
      else posted[key] = time;
      return { ...p, posted };
    });

  const openUpload = async (key: string) => {
    const text = wordsFor(post, key, caption);
    const copied = await copy(text);
    if (clip.madePath) await desktop.revealNearest(clip.madePath).catch(() => undefined);
    try {
      await social.openUploadPage(key, text);
      setSaid((s) => ({ ...s, [key]: openedNote(copied) }));
    } catch (failure) {
      setSaid((s) => ({ ...s, [key]: errorText(failure) }));
    }
  };
  const remove = async (key: string, url: string) => {
    setAsking(null);
    tell(key, { deleting: true });
    try {
      await social.deletePost(url);
      mark(key, null);
      tell(key, { url: null, posted: false, deleting: false, said: `Deleted from ${name(key)}.`, failed: false });
    } catch (failure) {
      tell(key, { deleting: false, said: errorText(failure) });
      // A platform that signed Tovu out, or a sign-in found gone, then shows as not connected.
      void connectionsStore.load();
    }
  };

  return (
    <div className="flex flex-col gap-4">
      {unreadable && (
        <p role="status" data-testid="platforms-unreadable" className="text-sm text-red-500">
          {PLATFORMS_UNREADABLE}
        </p>
      )}
      <div className="grid grid-cols-2 gap-2 sm:grid-cols-3">
        {TARGETS.map((t) => {
          const on = post.to.includes(t.key);
          const connection = connectionOf(t.key);
          return (
            <button
              key={t.key}
              type="button"
              role="switch"
              aria-checked={on}
              disabled={t.soon && !on}
              onClick={() => change((p) => ({ ...p, to: toggledTargets(p.to, t.key) }))}
              className={`flex flex-col rounded-xl border p-2 text-left disabled:opacity-40 ${on ? "border-accent" : "border-line"}`}
            >
              <span className="flex items-center gap-1.5 font-semibold">
                <PlatformMark target={t.key} />
                {whereLabel(t.key, !!connection)}
              </span>
              <span className="text-xs opacity-70">{whereLine(t.key, { account: connection?.name ?? null, canConnect: !!t.platform && openPlatforms.includes(t.platform) })}</span>
            </button>
          );
        })}
      </div>
      {chosen.length > 0 && (
        <div className="flex flex-col gap-2">
          <p className="text-sm font-semibold">How each post went</p>
          <ul className="flex flex-col gap-2">
            {shown.map((t) => (
              <TargetLine key={t.key} target={t} facts={facts(t.key)} said={said[t.key]} made={!!clip.madePath} canConnect={canConnect(t.key)} asking={asking === t.key} onAsk={setAsking}
                onRemove={(url) => void remove(t.key, url)} onOpenUpload={() => void openUpload(t.key)} onConnect={() => overlays.openSettings("posting")} onSend={() => send([t.key])}
                onMark={(time) => mark(t.key, time)} />
            ))}
          </ul>
          {hidden > 0 && (
            <button type="button" onClick={() => setShowAll(!showAll)} className="self-start text-sm underline">
              {showAll ? "Hide the rest" : "Posted it yourself?"}
            </button>
          )}
        </div>
      )}
      <button
        type="button"
        disabled={busy || !clip.madePath || ready.length === 0}
        title={!clip.madePath ? "Make the clip first" : ready.length === 0 ? "No connected platforms" : undefined}
        onClick={() => send(ready)}
        className="self-start rounded-full border border-accent px-4 py-2 text-sm disabled:opacity-40"
      >
        {busy ? "Posting…" : `Post only this one now, to ${ready.length}`}
      </button>
    </div>
  );
}
