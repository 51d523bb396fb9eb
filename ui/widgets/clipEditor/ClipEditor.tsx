// Edits one found clip: its start and end, the words cut out of it, its hook line and the
// look it will be made with, while the preview shows the result. It changes nothing
// itself: clip changes go to the owner as patches, style changes to the clip style.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { sharedPlayhead } from "../../core/layout";
import { motionMs } from "../../core/motion";
import { useAppStores } from "../../stores/appStores";
import { renderedStyle, type ClipStyle } from "../../stores/clipStyle";
import { projectPlace } from "../../stores/unsaid";
import { TabRow } from "../ChoiceRows";
import { SaveFailure, useRefusedSave } from "../style/rows";
import { readSpans, readWords, TRIM_BARS } from "../editor/words";
import { WordsEditor } from "../editor/WordsEditor";
import { useStretchPeaks } from "../media/stretchPeaks";
import { useVideoKitName } from "../brand";
import { MusicPicker, readSound, useMusicTracks } from "../music";
import { clipWords } from "../timing";
import { captionsSummary, cutRanges, extrasSummary, reframeSummary, soundSummary, firstTab, fitted, foundRange, TABS, trimBounds, wordsSummary, type TabKey } from "./clipEditor";
import { ExtrasTab } from "./ExtrasTab";
import { HookTab } from "./HookTab";
import { CaptionsTab, ReframeTab } from "./LookTabs";
import { SaveState } from "./SaveState";
import type { ClipEditorProps } from "./editorProps";
import { FullEditor, SideEditor } from "./EditorFaces";

export function ClipEditor(p: ClipEditorProps) {
  const { clip } = p;
  // The style as the clip is made with it: without its brand, no progress bar, logo or end card.
  const style = useMemo(() => renderedStyle(p.style), [p.style]);
  const words = useMemo(() => readWords(clip.words), [clip.words]);
  const cuts = useMemo(() => cutRanges(clip), [clip]);
  const [tab, setTab] = useState<TabKey>(() => firstTab(words));
  // Which clip this is. What holds a draft, a question or a drag (the hook line, the shots,
  // the sound, the trim, where the words are scrolled) is one per clip, so nothing done on one
  // clip shows or saves on the next.
  const key = foundRange(clip).startS;
  useEffect(() => setTab(firstTab(words)), [key]); // eslint-disable-line react-hooks/exhaustive-deps
  const { lo, hi } = trimBounds(clip, p.durationS, p.joins);
  const trimPeaks = useStretchPeaks(p.fileHash, p.media, lo, hi, TRIM_BARS);
  const isFitted = fitted(String(style.frame), p.aspect);
  const poster = clip.poster?.path ?? null;
  const tracks = useMusicTracks();
  const kitName = useVideoKitName(p.fileHash);
  const { clipStyle, answers: projectAnswers } = useAppStores();
  // What goes to the settings can be refused: it springs back, and the editor says so, or the
  // project once the editor has closed.
  const { failure: styleFailure, watch } = useRefusedSave(projectPlace(p.fileHash));
  const set = (patch: Partial<ClipStyle>) => projectAnswers.changeStyle(p.fileHash, patch, (rest) => void watch(clipStyle.changeStyle(rest)));
  // Where a pressed word is shown, paused: the side panel shows it in the carousel, the full page in its own preview.
  const seek = useRef<(t: number) => void>((t) => sharedPlayhead.show(t));

  const summaries: Record<TabKey, string> = {
    words: wordsSummary(clip),
    hook: style.hook ? "On" : "Off",
    captions: captionsSummary(style.captions),
    reframe: reframeSummary(style.format),
    extras: extrasSummary({
      broll: style.broll === true,
      usedShots: (clip.broll ?? []).filter((b) => b.use === true).length,
      punchIns: style.punchIns === true && !isFitted,
      logo: !!style.logo,
      kit: kitName,
    }),
    sound: soundSummary(readSound(clip.music), tracks ?? []),
  };
  const shown = TABS;
  const tabs = shown.map((t) => ({
    key: t.key,
    label: p.aside ? (
      <span className="flex flex-col items-start leading-tight">
        <span>{t.label}</span>
        <span data-testid={`summary-${t.key}`} className="text-[11px] opacity-60">
          {summaries[t.key]}
        </span>
      </span>
    ) : (
      t.label
    ),
  }));

  const body = (
    <TabBody tab={tab} order={shown.map((t) => t.key)}>
      <SaveFailure text={styleFailure} />
      {tab === "words" && (
        <WordsEditor
          key={key}
          words={words}
          startS={clip.startS}
          endS={clip.endS}
          lo={lo}
          hi={hi}
          editable={p.editable}
          onEdges={(edge) => void p.onEdit((now) => ({ startS: edge.startS ?? now.startS, endS: edge.endS ?? now.endS }))}
          onSeek={(t) => seek.current(t)}
          cuts={cuts}
          pauses={readSpans(clip.pauses).map(([startS, endS]) => ({ startS, endS }))}
          onCuts={(change) => void p.onEdit((now) => ({ cutWords: change(cutRanges(now)) }))}
        />
      )}
      {tab === "captions" && <CaptionsTab style={style} words={clipWords(words, clip.startS, clip.endS, cuts).map((w) => w.text)} poster={poster} aiOn={p.aiOn} ownKey={p.ownKey} onStyle={set} />}
      {tab === "reframe" && <ReframeTab style={style} sourceAspect={p.sourceAspect} poster={clip.poster ?? null} onStyle={set} />}
      {tab === "extras" && (
        <ExtrasTab
          key={key}
          fileHash={p.fileHash}
          style={style}
          shots={Array.isArray(clip.broll) ? clip.broll : null}
          startS={clip.startS}
          fitted={isFitted}
          aspect={p.aspect}
          poster={poster}
          aiOn={p.aiOn}
          ownKey={p.ownKey}
          hasStockKey={p.hasStockKey}
          editable={p.editable}
          onStyle={set}
          onEdit={p.onEdit}
          onSuggestBroll={p.onSuggestBroll}
          askingBroll={p.asking?.broll}
        />
      )}
      {tab === "sound" && (
        <div data-testid="sound-tab" className="py-3">
          {/* One picker per clip: a volume still waiting to be saved when another clip is shown is saved on its own clip. */}
          <MusicPicker key={key} music={clip.music} onMusic={(_music, over) => p.onEdit((now) => ({ music: over(now.music) }))} onSoundAll={p.onSoundAll} hold={p.hold} />
        </div>
      )}
      {tab === "hook" && <HookTab key={key} clip={clip} style={style} aiOn={p.aiOn} ownKey={p.ownKey} editable={p.editable} onEdit={p.onEdit} onStyle={set} onSuggest={p.onSuggestHooks} asking={p.asking?.hooks} />}
    </TabBody>
  );

  const tabRow = <TabRow label="Clip editor" tabs={tabs} value={tab} onChange={setTab} />;
  const save = <SaveState state={p.saveState} saved={clip.saved?.path ?? null} canSave={p.canSave} busyTitle={p.busyTitle} onSave={p.onSave} onReveal={p.onReveal} />;

  const trim = { clip, lo, hi, cuts, style, aspect: p.aspect, media: trimPeaks, editable: p.editable, onEdit: p.onEdit };
  if (p.aside) return <SideEditor {...p} lo={lo} hi={hi} cuts={cuts} trim={trim} tabRow={tabRow} body={body} save={save} onStyle={set} />;
  return <FullEditor {...p} lo={lo} hi={hi} cuts={cuts} trim={trim} words={words} tabRow={tabRow} body={body} save={save} seek={seek} onStyle={set} />;
}

/** The tab's content slides in from the side of the new tab. */
function TabBody({ tab, order, children }: { tab: TabKey; order: TabKey[]; children: ReactNode }) {
  const last = useRef(tab);
  const [from, setFrom] = useState(0);
  useEffect(() => {
    const before = order.indexOf(last.current);
    const now = order.indexOf(tab);
    last.current = tab;
    if (before === now) return;
    setFrom(now > before ? 24 : -24);
    const frame = requestAnimationFrame(() => setFrom(0));
    return () => cancelAnimationFrame(frame);
  }, [tab]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <div
      role="tabpanel"
      className="flex min-h-0 flex-1 flex-col overflow-y-auto"
      style={{ transform: `translateX(${from}px)`, opacity: from ? 0 : 1, transition: from ? "none" : `transform ${motionMs(260)}ms ease-out, opacity ${motionMs(200)}ms` }}
    >
      {children}
    </div>
  );
}

