// The clip editor's two faces: beside a review as a side panel, and full size with the
// player, the trim and the words.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { assetUrl } from "../../core/files";
import { useCloseOnOutsidePress, useShortcuts, useWindowSize } from "../../core/hooks";
import { playerWidth } from "../../core/layout";
import { motionMs } from "../../core/motion";
import type { Binding } from "../../core/shortcuts";
import type { ClipStyle } from "../../stores/clipStyle";
import { SegmentedControl } from "../ChoiceRows";
import { readWords } from "../editor/words";
import { readSound, soundMix, useMusicTracks } from "../music";
import { ClipPreview } from "../preview/ClipPreview";
import type { ClipPreviewHandle } from "../preview/clipPreview";
import { scoreColour, scoreShown, scoreWord } from "../review/review";
import { clipWords, usedShots, type Range } from "../timing";
import { dragShows, foundRange, kindLabel, scoreParts } from "./clipEditor";
import { ClipTrim, type ClipTrimProps } from "./ClipTrim";
import { CLIP_SHAPES } from "../../core/contract";
import type { ClipEditorProps } from "./editorProps";

export interface Parts {
  lo: number;
  hi: number;
  cuts: Range[];
  trim: Omit<ClipTrimProps, "live">;
  tabRow: ReactNode;
  body: ReactNode;
  save: ReactNode;
  /** Changes the look: the project's shape and captions, the rest in the settings. */
  onStyle: (patch: Partial<ClipStyle>) => void;
}

function Bars({ parts, growing }: { parts: { label: string; percent: number }[]; growing: boolean }) {
  const [grown, setGrown] = useState(!growing);
  useEffect(() => {
    if (!growing) return;
    const frame = requestAnimationFrame(() => setGrown(true));
    return () => cancelAnimationFrame(frame);
  }, [growing]);
  return (
    <div className="flex flex-col gap-1">
      {parts.map((part, i) => (
        <div key={part.label} className="flex items-center gap-2 text-xs">
          <span className="w-24 shrink-0 opacity-70">{part.label}</span>
          <span className="h-1.5 flex-1 overflow-hidden rounded-full bg-line">
            <span
              className="block h-full rounded-full bg-accent"
              style={{ width: grown ? `${part.percent}%` : 0, transition: `width ${motionMs(500)}ms ease-out ${motionMs(120 * i)}ms` }}
            />
          </span>
          <span className="w-9 text-right font-mono">{part.percent}%</span>
        </div>
      ))}
    </div>
  );
}

export function SideEditor(p: ClipEditorProps & Parts) {
  const { clip } = p;
  const kind = kindLabel(clip.kind);
  const score = typeof clip.score === "number" ? clip.score : null;
  const escape: Binding[] = [{ key: "escape", does: "close the editor", run: () => p.aside?.onClose() }];
  useShortcuts("Clip editor", escape);
  useCloseOnOutsidePress(true, () => p.aside?.onClose());
  return (
    <div data-testid="side-editor" data-edit-panel className="flex h-full max-h-[calc(100vh-12rem)] flex-col gap-4 overflow-y-auto rounded-2xl border border-line p-5">
      <div className="flex items-start gap-3">
        {score !== null && (
          <span className="rounded-md border px-2 py-0.5 font-mono text-lg font-semibold" style={{ borderColor: scoreColour(score), color: scoreColour(score) }}>
            {scoreShown(score)}
          </span>
        )}
        <div className="min-w-0 flex-1">
          <p className="text-sm font-semibold">
            Why Tovu picked it{score !== null && ` · ${scoreWord(score)}`}
            {kind && ` · ${kind}`}
          </p>
          <Bars parts={scoreParts(clip.parts)} growing={false} />
          {clip.reason && <p className="mt-1 text-sm opacity-70">{clip.reason}</p>}
        </div>
        {p.aside?.onFull && (
          <button type="button" aria-label="Open the full editor" title="Open the full editor" onClick={p.aside.onFull} className="rounded-full px-2 text-lg leading-none">
            ⤢
          </button>
        )}
        <button type="button" aria-label="Close the editor" title="Close (Esc)" onClick={p.aside?.onClose} className="rounded-full px-2 text-xl leading-none">
          ×
        </button>
      </div>
      <h2 className="truncate text-lg font-semibold">Edit {p.name}</h2>
      <ClipTrim key={foundRange(clip).startS} {...p.trim} live />
      {p.tabRow}
      {p.body}
      {p.save}
    </div>
  );
}

export function FullEditor(p: ClipEditorProps & Parts & { words: ReturnType<typeof readWords>; seek: { current: (t: number) => void } }) {
  const { clip } = p;
  const root = useRef<HTMLDivElement>(null);
  const preview = useRef<ClipPreviewHandle>(null);
  const windowSize = useWindowSize();
  const width = playerWidth(p.aspect, windowSize.width, windowSize.height);
  const [dragRange, setDragRange] = useState<{ startS: number; endS: number } | null>(null);
  const shownWords = useMemo(() => clipWords(p.words, clip.startS, clip.endS, p.cuts), [p.words, clip.startS, clip.endS, p.cuts]);
  const broll = useMemo(() => (p.style.broll ? usedShots(clip.broll, clip.startS) : []), [clip.broll, clip.startS, p.style.broll]);
  const tracks = useMusicTracks();
  const music = useMemo(
    () => soundMix({ startS: clip.startS, endS: clip.endS, cuts: p.cuts }, readSound(clip.music), tracks, assetUrl),
    [clip.startS, clip.endS, p.cuts, clip.music, tracks],
  );
  // The page opens at its top, whatever the list was scrolled to.
  useEffect(() => {
    for (let el = root.current?.parentElement; el; el = el.parentElement) el.scrollTop = 0;
  }, []);
  p.seek.current = (t) => preview.current?.show(t);

  const keys: Binding[] = [
    { key: "arrowleft", does: "go to the previous clip", run: () => p.onPrev() },
    { key: "arrowright", does: "go to the next clip", run: () => p.onNext() },
    { key: "escape", does: "go back to all clips", run: () => p.onBack() },
    {
      key: " ",
      does: "play or pause the clip",
      run: (e) => {
        e.preventDefault();
        preview.current?.toggle();
      },
    },
  ];
  useShortcuts("Clip editor", keys);

  const kind = kindLabel(clip.kind);
  const parts = scoreParts(clip.parts);
  const score = typeof clip.score === "number" ? clip.score : null;
  const startS = dragRange?.startS ?? clip.startS;
  const endS = dragRange?.endS ?? clip.endS;

  return (
    <section ref={root} data-testid="clip-editor" className="flex flex-col gap-4 px-10 py-4">
      <header className="flex flex-wrap items-center gap-3">
        <button type="button" onClick={p.onBack} className="rounded-full border border-line px-3 py-1 text-sm">
          ← All clips
        </button>
        <span data-testid="clip-place" className="font-mono text-sm opacity-70">
          Clip {p.rank} of {p.count}
        </span>
        <button type="button" aria-label="Previous clip" title="Previous clip" onClick={p.onPrev} className="rounded-full border border-line px-3 py-1">
          ‹
        </button>
        <button type="button" aria-label="Next clip" title="Next clip" onClick={p.onNext} className="rounded-full border border-line px-3 py-1">
          ›
        </button>
        <button
          type="button"
          aria-pressed={clip.kept === true}
          disabled={!p.editable}
          onClick={() => void p.onEdit({ kept: clip.kept !== true })}
          className={`ml-auto rounded-lg px-4 py-1.5 font-semibold disabled:opacity-40 ${clip.kept ? "bg-accent text-ground" : "border border-accent text-accent"}`}
        >
          {clip.kept ? "Kept ✓" : "Keep this clip"}
        </button>
        {p.save}
      </header>
      <div className="flex flex-wrap items-start gap-8">
        <div className="flex flex-col gap-3" style={{ width }}>
          <SegmentedControl
            label="Shape"
            options={CLIP_SHAPES.map((s) => ({ value: s, label: s }))}
            value={p.style.format}
            onChange={(format) => p.onStyle({ format })}
          />
          <div className="overflow-hidden rounded-2xl bg-black">
            <ClipPreview
              ref={preview}
              style={p.style}
              aspect={p.aspect}
              width={width}
              proxyPath={p.media?.proxyPath ?? null}
              poster={clip.poster}
              startS={startS}
              endS={endS}
              words={shownWords}
              title={clip.title}
              cuts={p.cuts}
              broll={broll}
              music={music}
            />
          </div>
          {p.style.language && <p className="text-xs opacity-70">Translated when made.</p>}
          <h3 className="text-sm font-semibold">Start and end</h3>
          <ClipTrim
            key={foundRange(clip).startS}
            {...p.trim}
            live={false}
            onDrag={(range, which) => {
              setDragRange(range);
              preview.current?.show(dragShows(range, which));
            }}
            onRelease={() => setDragRange(null)}
            onPlayFrom={(t) => preview.current?.playFrom(t)}
          />
          {(parts.length > 0 || clip.reason) && (
            <div data-testid="why-panel" className="flex flex-col gap-2 rounded-xl border border-line p-4">
              <p className="text-sm font-semibold">
                Why Tovu picked it{score !== null && ` · ${scoreShown(score)}`}
                {kind && ` · ${kind}`}
              </p>
              <Bars parts={parts} growing />
              {clip.reason && <p className="text-sm opacity-70">{clip.reason}</p>}
            </div>
          )}
        </div>
        <div className="flex min-w-[360px] flex-1 flex-col gap-4">
          {/* A title with no room to break (one long word, any script) wraps in the column, which keeps its room beside the video. */}
          <h2 data-testid="editor-name" className="text-2xl font-semibold [overflow-wrap:anywhere]">
            {p.name}
          </h2>
          {p.tabRow}
          <div className="flex max-h-[70vh] min-h-[320px] flex-col">{p.body}</div>
        </div>
      </div>
    </section>
  );
}
