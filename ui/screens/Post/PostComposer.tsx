// Edits the post plan of the row chosen on the Post screen: its words, where it goes, its
// cover and when, with how each target's post went and what can be done about it.
import { sharedWords } from "../../stores/postRules";
import { CaptionTab } from "./CaptionTab";
import { COVER_FALLBACK_S, TABS, tabStatus } from "./composer";
import { CoverPicker } from "./CoverPicker";
import type { PostComposerProps } from "./composerProps";
import { WhenTab } from "./WhenTab";
import { WhereTab } from "./WhereTab";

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
