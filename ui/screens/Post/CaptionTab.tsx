// The composer's Caption tab: the shared words with their limit, the hashtag chips, the same
// caption on every clip, and words of a platform's own.
import { useEffect, useRef, useState } from "react";
import { charCount } from "../../core/format";
import { useTypedText } from "../../core/hooks";
import { isCustomised, setSharedWords, setTargetWords, sharedLimit, shortName, targetOf, wordsFor } from "../../stores/postRules";
import { chipsFor, hasTag, toggleTag } from "./composer";
import type { PostComposerProps } from "./composerProps";

const pill = (on: boolean) => `rounded-full border px-3 py-1 text-sm ${on ? "border-accent bg-accent text-white" : "border-line"}`;

/**
 * A text field that keeps its own copy and commits it on blur, or when it goes away unsaved;
 * what the user is typing is not replaced by the words read meanwhile.
 */
function WordsField({ label, value, limit, note, onCommit }: { label: string; value: string; limit: number | null; note: string | null; onCommit: (words: string) => void }) {
  const { text, type, leave } = useTypedText(value);
  const pending = useRef<{ text: string; commit: (w: string) => void } | null>(null);
  useEffect(() => () => {
    if (pending.current) pending.current.commit(pending.current.text);
  }, []);
  const edit = (next: string) => {
    type(next);
    pending.current = next === value ? null : { text: next, commit: onCommit };
  };
  const length = charCount(text);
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
          leave();
          if (text !== value) onCommit(text);
        }}
        className="rounded-lg border border-line bg-transparent p-2"
      />
      <span className={`text-xs ${limit !== null && length > limit ? "text-red-500" : "opacity-70"}`}>
        {length}
        {limit !== null && ` / ${limit}`}
        {note && ` · ${note}`}
      </span>
    </label>
  );
}

export function CaptionTab({ post, caption, tags, clip, change, others, onSameCaption, words }: PostComposerProps & { words: string }) {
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
