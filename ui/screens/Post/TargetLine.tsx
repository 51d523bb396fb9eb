// One target's line in the composer's "How each post went": its status, a bar while it
// posts, and what can be done: view or delete the post, open the platform, post again, mark
// it posted or take the mark back.
import * as social from "../../commands/social";
import type { PostTarget } from "../../stores/postRules";
import { PlatformMark } from "../../widgets/post/PlatformMark";
import { canDelete, inFlight, overLimit, targetLine, type TargetFacts } from "./composer";

export interface TargetLineProps {
  target: PostTarget;
  facts: TargetFacts;
  /** What opening the platform's page said, shown while nothing newer is. */
  said: string | undefined;
  made: boolean;
  /** Its platform can be connected from Tovu (in Settings, on the Posting page). */
  canConnect: boolean;
  asking: boolean;
  onAsk: (key: string | null) => void;
  onRemove: (url: string) => void;
  onOpenUpload: () => void;
  onConnect: () => void;
  onSend: () => void;
  onMark: (time: string | null) => void;
}

function Bar({ fraction, moving }: { fraction: number | null; moving: boolean }) {
  return (
    <div className="relative h-1.5 overflow-hidden rounded-full bg-line">
      {moving ? (
        <span className="absolute inset-y-0 w-1/3 bg-accent" style={{ animation: "tovu-sweep 1.2s linear infinite" }} />
      ) : (
        <span className="absolute inset-y-0 left-0 bg-accent" style={{ width: `${Math.max(3, (fraction ?? 0) * 100)}%` }} />
      )}
    </div>
  );
}

export function TargetLine({ target: t, facts: f, said, made, canConnect, asking, onAsk, onRemove, onOpenUpload, onConnect, onSend, onMark }: TargetLineProps) {
  const o = f.outcome;
  const line = targetLine(t.key, f);
  const text = said && !inFlight(o) && !o.failed ? said : line.text;
  const over = overLimit(t.key, f.words);
  return (
    <li data-target={t.key} className="flex flex-col gap-1 rounded-lg border border-line p-2 text-sm">
      <div className="flex flex-wrap items-center gap-2">
        <span className="flex items-center gap-1.5 font-semibold">
          <PlatformMark target={t.key} size={14} />
          {t.short}
        </span>
        <span className={line.tone === "alarm" ? "text-red-500" : line.tone === "success" ? "text-fern" : "opacity-70"}>{text}</span>
      </div>
      {inFlight(o) && <Bar fraction={o.progress} moving={!o.progress || !!o.said} />}
      {!inFlight(o) && (
        <div className="flex flex-wrap gap-3 text-xs">
          {o.url && (
            <button type="button" onClick={() => void social.openPost(o.url!)} className="underline">
              View on {t.short}
            </button>
          )}
          {canDelete(o.url) && !o.deleting &&
            (asking ? (
              <span role="alertdialog" aria-label="Delete this post?" className="flex items-center gap-2">
                Delete it from {t.name}? It can't be brought back.
                <button type="button" onClick={() => onRemove(o.url!)} className="font-semibold text-red-500 underline">
                  Delete
                </button>
                <button type="button" onClick={() => onAsk(null)} className="underline">
                  Keep it
                </button>
              </span>
            ) : (
              <button type="button" onClick={() => onAsk(t.key)} className="underline">
                Delete this post
              </button>
            ))}
          {!f.connected && !f.postedAt && (
            <button
              type="button"
              disabled={!made || over}
              title={!made ? "Make the clip first" : over ? `${t.name} takes ${t.limit} at most` : undefined}
              onClick={onOpenUpload}
              className="underline disabled:opacity-40"
            >
              Open {t.short}
            </button>
          )}
          {!f.connected && canConnect && (
            <button type="button" onClick={onConnect} title="Settings → Posting" className="underline">
              Connect in Settings
            </button>
          )}
          {f.connected && !over && (o.failed || f.postedAt || o.sent || o.posted) && (
            <button type="button" onClick={onSend} className="underline">
              {o.failed ? "Try again" : t.key === "tiktok" ? "Send again" : "Post again"}
            </button>
          )}
          <button type="button" onClick={() => onMark(f.postedAt ? null : new Date().toISOString())} className="underline">
            {f.postedAt ? "Undo" : "Mark posted"}
          </button>
        </div>
      )}
    </li>
  );
}
