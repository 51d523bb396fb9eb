// Edits the post plan of the row chosen on the Post screen: its words, where it goes, its
// cover and when, with how each target's post went and what can be done about it.
import { useEffect, useRef, useState } from "react";
import * as desktop from "../../commands/desktop";
import * as social from "../../commands/social";
import { errorText } from "../../core/format";
import type { Outcome } from "../../stores/postingQueue";
import {
  isConnected,
  isCustomised,
  setSharedWords,
  setTargetWords,
  sharedLimit,
  sharedWords,
  shortName,
  TARGETS,
  targetOf,
  wordsFor,
  type PostPlan,
} from "../../stores/postRules";
import { useConnections, useOpenPlatforms } from "../../stores/useConnections";
import { Calendar } from "./Calendar";
import {
  canDelete,
  chipsFor,
  COVER_FALLBACK_S,
  hasNews,
  hasTag,
  inFlight,
  openedNote,
  overLimit,
  sendable,
  TABS,
  tabStatus,
  targetLine,
  toggledTargets,
  toggleTag,
  tomorrowAtNine,
  validTime,
  whereLabel,
  whereLine,
  type Tab,
  type TargetFacts,
} from "./composer";
import { CoverPicker } from "./CoverPicker";
import type { RowClip } from "./postScreen";

export interface ComposerFoot {
  note: string;
  tone?: "alarm" | null;
  label: string;
  disabled: boolean;
  run: () => void;
}

export interface PostComposerProps {
  id: string;
  clip: RowClip;
  post: PostPlan;
  /** The row's automatic caption. */
  caption: string;
  tags: string;
  change: (edit: (plan: PostPlan) => PostPlan) => void;
  outcomes: Record<string, Outcome>;
  tell: (key: string, patch: Partial<Outcome>) => void;
  /** Sends this row to these targets. */
  send: (keys: string[]) => void;
  saving: boolean;
  canSave: boolean;
  onSave: () => void;
  tab: Tab;
  onTab: (tab: Tab) => void;
  aspect: number;
  hook: boolean;
  others: number;
  onSameCaption: (words: string) => void;
  onOneADay: (when: string) => void;
  foot: ComposerFoot;
  now?: Date;
}

const NO_OUTCOME: Outcome = { progress: null, queued: false, said: null, failed: false, url: null, sent: false };
const copy = (text: string) => navigator.clipboard.writeText(text).then(() => true, () => false);
const pill = (on: boolean) => `rounded-full border px-3 py-1 text-sm ${on ? "border-accent bg-accent text-white" : "border-line"}`;

export function PostComposer(props: PostComposerProps) {
  const { id, clip, post, caption, change, tab, onTab, foot } = props;
  const now = props.now ?? new Date();
  const words = sharedWords(post, caption);
  return (
    <section data-testid="post-composer" className="flex flex-col gap-4">
      <div role="tablist" aria-label="What to set" className="flex gap-5 border-b border-line">
        {TABS.map((t) => (
          <button key={t.key} id={`${id}-tab-${t.key}`} type="button" role="tab" aria-selected={t.key === tab} onClick={() => onTab(t.key)} className={`pb-2 text-left ${t.key === tab ? "border-b-2 border-accent" : "opacity-70"}`}>
            <span className="block font-semibold">{t.label}</span>
            <span className="block text-xs opacity-70">{tabStatus(t.key, post, words, now)}</span>
          </button>
        ))}
      </div>
      {!clip.madePath && (
        <p className="text-sm">
          Not made yet, so it can't be posted.{" "}
          {props.canSave && (
            <button type="button" disabled={props.saving} onClick={props.onSave} className="font-semibold underline">
              {props.saving ? "Making…" : "Make it now"}
            </button>
          )}
        </p>
      )}
      <div role="tabpanel" aria-labelledby={`${id}-tab-${tab}`}>
        {tab === "caption" && <CaptionTab {...props} words={words} />}
        {tab === "where" && <WhereTab {...props} now={now} />}
        {tab === "cover" &&
          (clip.madePath ? (
            <CoverPicker path={clip.madePath} version={clip.madeAt} aspect={props.aspect} value={typeof post.coverS === "number" ? post.coverS : null} to={post.to} titled={props.hook} onChange={(coverS) => change((p) => ({ ...p, coverS }))} />
          ) : (
            <p className="text-sm">Make this one first: its cover is a frame of the made file. Until then Tovu takes it {COVER_FALLBACK_S} second in.</p>
          ))}
        {tab === "when" && <WhenTab {...props} now={now} />}
      </div>
      <footer className="flex items-center justify-end gap-4 border-t border-line pt-3">
        <p role="status" data-testid="post-note" className={`text-sm ${foot.tone === "alarm" ? "text-red-500" : "opacity-70"}`}>
          {foot.note}
        </p>
        <button type="button" data-testid="post-button" disabled={foot.disabled} onClick={foot.run} className="rounded-full bg-accent px-5 py-2 text-white disabled:opacity-40">
          {foot.label}
        </button>
      </footer>
    </section>
  );
}

/** A text field that keeps its own copy and commits it on blur, or when it goes away unsaved. */
function WordsField({ label, value, limit, note, onCommit }: { label: string; value: string; limit: number | null; note: string | null; onCommit: (words: string) => void }) {
  const [text, setText] = useState(value);
  const pending = useRef<{ text: string; commit: (w: string) => void } | null>(null);
  useEffect(() => setText(value), [value]);
  useEffect(() => () => {
    if (pending.current) pending.current.commit(pending.current.text);
  }, []);
  const edit = (next: string) => {
    setText(next);
    pending.current = next === value ? null : { text: next, commit: onCommit };
  };
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span className="font-semibold">{label}</span>
      <textarea
        aria-label={label}
        value={text}
        rows={4}
        onChange={(e) => edit(e.target.value)}
        onBlur={() => {
          pending.current = null;
          if (text !== value) onCommit(text);
        }}
        className="rounded-lg border border-line bg-transparent p-2"
      />
      <span className={`text-xs ${limit !== null && text.length > limit ? "text-red-500" : "opacity-70"}`}>
        {text.length}
        {limit !== null && ` / ${limit}`}
        {note && ` · ${note}`}
      </span>
    </label>
  );
}

function CaptionTab({ post, caption, tags, clip, change, others, onSameCaption, words }: PostComposerProps & { words: string }) {
  const limit = sharedLimit(post, caption);
  const [sharedAs, setSharedAs] = useState<string | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  const setShared = (next: string) => change((p) => setSharedWords(p, next, caption));
  return (
    <div className="flex flex-col gap-3">
      <WordsField label="Caption for this clip" value={words} limit={limit?.limit ?? null} note={limit?.name ?? null} onCommit={setShared} />
      <div className="flex flex-wrap gap-2">
        {chipsFor(tags, clip.kind).map((tag) => (
          <button key={tag} type="button" aria-pressed={hasTag(words, tag)} onClick={() => setShared(toggleTag(words, tag))} className={pill(hasTag(words, tag))}>
            {tag}
          </button>
        ))}
      </div>
      {others > 0 && (
        <button
          type="button"
          disabled={sharedAs === words}
          onClick={() => {
            onSameCaption(words);
            setSharedAs(words);
          }}
          className="self-start text-sm underline disabled:no-underline disabled:opacity-70"
        >
          {sharedAs === words ? "On every clip now ✓" : "Use this caption on every clip"}
        </button>
      )}
      <div className="flex flex-col gap-2 text-sm">
        <p className="font-semibold">Different words for one platform</p>
        <div className="flex flex-wrap gap-2">
          {post.to.map((key) => {
            const custom = isCustomised(post, key, caption);
            return (
              <button key={key} type="button" aria-expanded={open === key} onClick={() => setOpen(open === key ? null : key)} className={pill(open === key)}>
                {shortName(key)}
                {custom && " ● (customised)"}
              </button>
            );
          })}
        </div>
        {open && post.to.includes(open) && (
          <div className="flex flex-col gap-1">
            <WordsField
              key={open}
              label={`${shortName(open)} · ${targetOf(open)?.field ?? ""}`}
              value={wordsFor(post, open, caption)}
              limit={targetOf(open)?.limit ?? null}
              note={null}
              onCommit={(w) => change((p) => setTargetWords(p, open, w, caption))}
            />
            {isCustomised(post, open, caption) && (
              <button type="button" onClick={() => change((p) => setTargetWords(p, open, null, caption))} className="self-start underline">
                Use the shared caption
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

function WhereTab({ post, caption, clip, change, outcomes, tell, send, now }: PostComposerProps & { now: Date }) {
  const connections = useConnections();
  const openPlatforms = useOpenPlatforms();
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
    try {
      await social.deletePost(url);
      mark(key, null);
      tell(key, { url: null, said: `Deleted from ${name(key)}.`, failed: false });
    } catch (failure) {
      tell(key, { said: errorText(failure) });
    }
  };

  return (
    <div className="flex flex-col gap-4">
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
              <span className="font-semibold">{whereLabel(t.key, !!connection)}</span>
              <span className="text-xs opacity-70">{whereLine(t.key, { account: connection?.name ?? null, canConnect: !!t.platform && openPlatforms.includes(t.platform) })}</span>
            </button>
          );
        })}
      </div>
      {chosen.length > 0 && (
        <div className="flex flex-col gap-2">
          <p className="text-sm font-semibold">How each post went</p>
          <ul className="flex flex-col gap-2">
            {shown.map((t) => {
              const f = facts(t.key);
              const o = f.outcome;
              const line = targetLine(t.key, f);
              const text = said[t.key] && !inFlight(o) && !o.failed ? said[t.key] : line.text;
              const over = overLimit(t.key, f.words);
              return (
                <li key={t.key} data-target={t.key} className="flex flex-col gap-1 rounded-lg border border-line p-2 text-sm">
                  <div className="flex flex-wrap items-center gap-2">
                    <span className="font-semibold">{t.short}</span>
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
                      {canDelete(o.url) &&
                        (asking === t.key ? (
                          <span role="alertdialog" aria-label="Delete this post?" className="flex items-center gap-2">
                            Delete it from {t.name}? It can't be brought back.
                            <button type="button" onClick={() => void remove(t.key, o.url!)} className="font-semibold text-red-500 underline">
                              Delete
                            </button>
                            <button type="button" onClick={() => setAsking(null)} className="underline">
                              Keep it
                            </button>
                          </span>
                        ) : (
                          <button type="button" onClick={() => setAsking(t.key)} className="underline">
                            Delete this post
                          </button>
                        ))}
                      {!f.connected && !f.postedAt && (
                        <button
                          type="button"
                          disabled={!clip.madePath || over}
                          title={!clip.madePath ? "Make the clip first" : over ? `${t.name} takes ${t.limit} at most` : undefined}
                          onClick={() => void openUpload(t.key)}
                          className="underline disabled:opacity-40"
                        >
                          Open {t.short}
                        </button>
                      )}
                      {f.connected && !over && (o.failed || f.postedAt || o.sent) && (
                        <button type="button" onClick={() => send([t.key])} className="underline">
                          {o.failed ? "Try again" : t.key === "tiktok" ? "Send again" : "Post again"}
                        </button>
                      )}
                      <button type="button" onClick={() => mark(t.key, f.postedAt ? null : new Date().toISOString())} className="underline">
                        {f.postedAt ? "Undo" : "Mark posted"}
                      </button>
                    </div>
                  )}
                </li>
              );
            })}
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

function WhenTab({ post, change, others, onOneADay, now }: PostComposerProps & { now: Date }) {
  const [oneADay, setOneADay] = useState(false);
  const planned = validTime(post.when) !== null;
  const choice = (on: boolean, label: string, note: string, run: () => void) => (
    <button type="button" role="radio" aria-checked={on} onClick={run} className={`flex flex-col rounded-xl border p-3 text-left ${on ? "border-accent" : "border-line"}`}>
      <span className="font-semibold">{label}</span>
      <span className="text-xs opacity-70">{note}</span>
    </button>
  );
  return (
    <div className="flex flex-col gap-3">
      <div role="radiogroup" aria-label="When" className="grid grid-cols-2 gap-2">
        {choice(!planned, "Post now", "It goes out as soon as you press Post.", () => change((p) => ({ ...p, when: null })))}
        {choice(planned, "Plan a time", "Tovu shows it as due then. Posting still takes your press.", () => {
          if (!planned) change((p) => ({ ...p, when: tomorrowAtNine(now) }));
        })}
      </div>
      {planned && (
        <>
          <Calendar value={post.when!} now={now} onChange={(when) => change((p) => ({ ...p, when }))} />
          {others > 0 && (
            <label className="flex items-center gap-2 text-sm">
              <input
                type="checkbox"
                role="switch"
                checked={oneADay}
                onChange={(e) => {
                  setOneADay(e.target.checked);
                  if (e.target.checked) onOneADay(post.when!);
                }}
              />
              One a day after that, for the others
            </label>
          )}
        </>
      )}
    </div>
  );
}
