// Step 1 of a project: one sentence of choices, a panel for the word being changed, a
// preview of what will be made, and the video behind it.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import * as clipCommands from "../../commands/clips";
import { frameCoverStyle } from "../../core/frames";
import { assetUrl } from "../../core/files";
import { errorText, timecode } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { aiOn as aiOnOf } from "../../stores/settings";
import { answersOf, freshAnswers, guessKind, startSetUp, type ProjectAnswers } from "../../stores/projectAnswers";
import {
  CLIP_COUNTS, CLIP_LENGTHS, CLIP_SHAPES, CUT_SHAPES, fitLength, focusesFor, KINDS, kindInfo, makesClips, makesCut, OWN_WORDS_EXAMPLES, PACES,
  SET_UP_CAPTIONS, type Kind,
} from "../../stores/vocabulary";
import { useAppStores } from "../../stores/appStores";
import { usePreviewFailure, useMediaPreparation, useVolume } from "../../widgets/media/hooks";
import { GrowingPreviewPlayer } from "../../widgets/growing/growingPreviewPlayer";
import { growingPreview } from "../../commands/media";
import { VolumeControl } from "../../widgets/player/VolumeControl";
import { FindThemSheetHost } from "../People/FindThemSheet";
import { PeoplePicker } from "../People/PeoplePicker";
import { usePeopleCast } from "../People/peopleCast";
import {
  barScale, blockReason, castWord, choose, clipTileCount, CREDIT_NOTE, creditEstimate, creditShortfall, creditTitle, cutLengthChoices,
  fadeMs, focusWord, HINT, highlightPreviewLabel, highlightPreviewLine, joinerBefore, kindAndMakeFromWork, kindWord, metaLine, NEEDS_ONE,
  peopleWarning, sentenceItems, shotLengths, startLabel, stillLayers, switchItem, usedPartLine, type WordKey,
} from "./setUp";

export interface SetUpProps {
  onStarted: () => void;
  onRearrange?: () => void;
  highlightExists: boolean;
  creditsLeft?: number | null;
}

const GROWING_GRACE_MS = 2500;

function Word({ k, open, onOpen, children, title, struck }: { k: WordKey; open: WordKey | null; onOpen: (k: WordKey) => void; children: ReactNode; title?: string; struck?: boolean }) {
  return (
    <button
      type="button"
      data-word={k}
      title={title}
      aria-expanded={open === k}
      onClick={() => onOpen(k)}
      className={`underline decoration-accent decoration-2 underline-offset-8 ${open === k ? "text-accent" : ""} ${struck ? "line-through opacity-50" : ""}`}
    >
      {children}
    </button>
  );
}

function Row<T extends string | number>({ label, options, value, onPick, refuse }: { label: string; options: { value: T; label: string; disabled?: boolean; title?: string }[]; value: T; onPick: (v: T) => void; refuse?: (v: T) => string | null }) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <span className="w-28 text-sm opacity-70">{label}</span>
      {options.map((o) => {
        const refusal = refuse?.(o.value) ?? null;
        return (
          <button
            key={String(o.value)}
            type="button"
            aria-pressed={o.value === value}
            disabled={o.disabled || refusal !== null}
            title={refusal ?? o.title}
            onClick={() => onPick(o.value)}
            className={`rounded-full border px-3 py-1 text-sm disabled:opacity-40 ${o.value === value ? "border-accent bg-accent text-white" : "border-line"}`}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const YES_NO = [
  { value: "yes", label: "Yes" },
  { value: "no", label: "No" },
];

export function SetUp({ onStarted, onRearrange, highlightExists, creditsLeft = null }: SetUpProps) {
  const stores = useAppStores();
  const places = useStore(stores.places);
  const settings = useStore(stores.settings);
  const runState = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  const library = useStore(stores.library);
  const timeline = places.project;
  const info = places.info;
  const fileHash = timeline?.fileHash ?? "";
  const paths = useMemo(
    () => (places.reelClips?.length ? places.reelClips.map((c) => c.path) : [info?.path || timeline?.sourceFile].filter((p): p is string => !!p)),
    [places.reelClips, info?.path, timeline?.sourceFile],
  );
  const durationS = info?.durationS || timeline?.durationS || 0;
  const videos = places.reelClips?.length ?? 1;
  const entry = library.entries?.find((e) => e.fileHash === fileHash);
  const fileMissing = entry?.present === false;
  const ai = aiOnOf(settings);
  const hasKey = !!settings && (!!settings.hasKey || settings.aiVia === "pass" || settings.aiVia === "key");

  const { cast, view: castView } = usePeopleCast(fileHash, paths, () => {
    const s = stores.run.get();
    return s.running || s.busyJob !== null || stores.clipJobs.currentJob()?.running === true;
  });
  const stored = useRef(answersOf(fileHash, settings));
  const [answers, setAnswers] = useState<ProjectAnswers>(() => ({ ...(stored.current ?? freshAnswers(settings)), extraCuts: [] }));
  const [guessing, setGuessing] = useState(false);
  const userChoseKind = useRef(false);
  const [openWord, setOpenWord] = useState<WordKey | null>(null);
  const [clipCount, setClipCount] = useState(0);
  const [saveNote, setSaveNote] = useState<string | null>(null);

  // The kind on opening: from work already done, else a guess.
  useEffect(() => {
    if (!fileHash) return;
    let live = true;
    const guess = (touchMake: boolean) => {
      if (!paths.length) return;
      setGuessing(true);
      void guessKind(fileHash, paths).then((kind) => {
        if (!live) return;
        setGuessing(false);
        if (!kind || userChoseKind.current) return;
        setAnswers((a) => {
          const next = { ...a, kind };
          if (touchMake && !a.madeChosen) next.make = kindInfo(kind).make;
          if (next.focus && !focusesFor(kind).some((f) => f.value === next.focus)) next.focus = "";
          return next;
        });
      });
    };
    void clipCommands
      .clips(fileHash)
      .catch(() => null)
      .then((file) => {
        if (!live) return;
        const count = file?.clips?.length ?? 0;
        setClipCount(count);
        if (stored.current) return;
        if (!count && !highlightExists) return guess(true);
        const asked = (file as { asked?: { kind?: unknown } } | null)?.asked?.kind;
        const found = kindAndMakeFromWork(asked, count, highlightExists, KINDS);
        setAnswers((a) => ({ ...a, kind: found.kind ?? a.kind, make: found.make, madeChosen: true }));
        if (!found.kind) guess(false);
      });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fileHash]);

  const pick = (key: keyof ProjectAnswers, value: unknown) => {
    if (key === "kind") {
      userChoseKind.current = true;
      setGuessing(false);
    }
    setAnswers((a) => choose(a, key, value));
  };
  const toggleWord = (k: WordKey) => setOpenWord((w) => (w === k ? null : k));

  const reason = blockReason(fileHash, {
    paths,
    fileMissing,
    runFileHash: runState.job?.fileHash ?? null,
    runRunning: runState.running,
    clipJobFileHash: clipJob?.fileHash ?? null,
    clipJobRunning: clipJob?.running === true,
    engineBusy: stores.run.engineBusy(),
  });

  const start = () => {
    if (reason) return;
    const ready = makesCut(answers.make) ? { ...answers, cutLength: fitLength(answers.cutLength, durationS) } : answers;
    void startSetUp(fileHash, paths, ready, ai, stores.run, info?.name ?? "");
    window.dispatchEvent(new CustomEvent("tovu:account-changed"));
    onStarted();
  };

  const setUseApi = async (on: boolean) => {
    setSaveNote(null);
    try {
      await stores.settings.savePreferences({ useApi: on });
    } catch (failure) {
      setSaveNote("That didn't save. " + errorText(failure));
    }
  };

  // The video behind the sentence.
  const media = useMediaPreparation(fileHash, paths);
  const failure = usePreviewFailure(fileHash);
  const [playing, setPlaying] = useState(false);
  const [timeS, setTimeS] = useState(1);
  const [readyS, setReadyS] = useState(0);
  const video = useRef<HTMLVideoElement | null>(null);
  const [videoEl, setVideoEl] = useState<HTMLVideoElement | null>(null);
  const volume = useVolume(videoEl);
  const preparingHere = runState.preparing?.fileHash === fileHash;
  const [graceUntil, setGraceUntil] = useState(0);
  const wasPreparing = useRef(preparingHere);
  useEffect(() => {
    if (wasPreparing.current && !preparingHere && !media?.proxyPath) setGraceUntil(Date.now() + GROWING_GRACE_MS);
    wasPreparing.current = preparingHere;
  }, [preparingHere, media?.proxyPath]);
  const growing = !media?.proxyPath && (preparingHere || Date.now() < graceUntil);
  const canPreview = !!media?.proxyPath || growing;

  useEffect(() => {
    const el = videoEl;
    if (!el || !playing || media?.proxyPath || !growing) return;
    setReadyS(0);
    const player = new GrowingPreviewPlayer(el, (offset, max) => growingPreview(fileHash, offset, max), durationS, (s) => setReadyS(s));
    return () => player.stop();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [videoEl, playing, media?.proxyPath, growing, fileHash]);

  useEffect(() => {
    const el = videoEl;
    if (!el || !playing) return;
    const want = growing ? Math.min(timeS, Math.max(0, readyS - 0.5)) : timeS;
    if (growing && readyS <= 0) return;
    if (Math.abs(el.currentTime - want) > 0.25 && el.paused) el.currentTime = want;
    el.play().catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [videoEl, playing, readyS > 0, media?.proxyPath]);

  const showAt = (tS: number) => {
    const want = growing && readyS > 0 ? Math.min(tS, Math.max(0, readyS - 0.5)) : tS;
    setTimeS(want);
    setPlaying(true);
    if (videoEl) videoEl.currentTime = want;
  };

  useShortcuts("Set up", [
    {
      key: "escape",
      does: "close the open word",
      run: () => {
        setOpenWord(null);
        setPlaying(false);
      },
    },
  ]);

  const strip = media?.strip ?? null;
  const stripUrl = assetUrl(media?.stripPath ?? null);
  const items = sentenceItems(answers);
  const focus = focusWord(answers, ai);
  const estimate = ai && settings?.aiVia === "pass" ? creditEstimate(durationS, answers) : 0;
  const used = usedPartLine(answers.fromS, answers.toS, durationS, timecode);
  const refuseOff = (item: "clips" | "cut") => (v: string) => (v === "no" && switchItem(answers.make, item, false) === null ? NEEDS_ONE : null);

  const panel = (() => {
    switch (openWord) {
      case "focus":
        return (
          <Panel title="What should Tovu look for?">
            <Row
              label=""
              options={focusesFor(answers.kind).map((f) => ({ value: f.value, label: capital(f.label) }))}
              value={ai && answers.describe.trim() ? "\u0000" : answers.focus}
              onPick={(v) => setAnswers((a) => ({ ...a, focus: v, describe: "" }))}
            />
            <input
              type="text"
              value={answers.describe}
              disabled={!hasKey}
              placeholder={hasKey ? "or type your own" : "or say it in your own words, with Tovu AI"}
              title={hasKey ? `For example: ${OWN_WORDS_EXAMPLES[answers.kind]}` : "Your own words need Tovu AI"}
              onChange={(e) => setAnswers((a) => ({ ...a, describe: e.target.value.replace(/[\r\n]+/g, " ") }))}
              onKeyDown={(e) => e.key === "Enter" && e.preventDefault()}
              className="w-full rounded-lg border border-line bg-transparent px-3 py-2"
            />
            {hasKey && (
              <label className="flex items-center gap-2 text-sm" title={ai ? "Your own words are read by Tovu AI" : "Your own words need Tovu AI"}>
                <input type="checkbox" role="switch" checked={!!settings?.useApi} onChange={(e) => void setUseApi(e.target.checked)} />
                Use Tovu AI
              </label>
            )}
            {saveNote && <p role="alert">{saveNote}</p>}
            {!(ai && answers.describe.trim()) && focusesFor(answers.kind).find((f) => f.value === answers.focus)?.note && (
              <p className="text-sm opacity-70">{focusesFor(answers.kind).find((f) => f.value === answers.focus)?.note}</p>
            )}
            {!hasKey && <p className="text-sm opacity-70">Looking for what you describe needs Tovu AI.</p>}
            {peopleWarning(answers, ai) && <p className="text-sm">{peopleWarning(answers, ai)}</p>}
          </Panel>
        );
      case "kind":
        return (
          <Panel title="What kind of video is this?">
            <Row label="" options={KINDS.map((k) => ({ value: k.value, label: capital(k.label) }))} value={answers.kind} onPick={(v) => pick("kind", v as Kind)} />
          </Panel>
        );
      case "cast":
        return (
          <Panel title="Who is it about?">
            <PeoplePicker
              cast={cast}
              view={castView}
              featuring={answers.featuring || "mostly"}
              onFeaturing={(v) => pick("featuring", v)}
              onShow={showAt}
              noPeople={!!answers.noPeople}
              onNoPeople={(on) => pick("noPeople", on)}
              arrow={!!answers.mark}
              onArrow={(on) => pick("mark", on)}
              arrowNote={answers.cutShape !== "source" ? `The arrow is only drawn on a highlight made as shot. This one is ${CUT_SHAPES.find((s) => s.value === answers.cutShape)?.label ?? answers.cutShape}.` : null}
            />
          </Panel>
        );
      case "clips":
        return (
          <Panel title="Clips to post">
            <Row label="Make this" options={YES_NO} value={makesClips(answers.make) ? "yes" : "no"} refuse={refuseOff("clips")} onPick={(v) => pick("make", switchItem(answers.make, "clips", v === "yes"))} />
            {makesClips(answers.make) && (
              <>
                <Row label="Each" options={CLIP_LENGTHS.map((l) => ({ value: l.value, label: capital(l.label) }))} value={answers.length} onPick={(v) => pick("length", v)} />
                <Row label="How many" options={CLIP_COUNTS.map((c) => ({ value: c.value, label: capital(c.label) }))} value={answers.count} onPick={(v) => pick("count", v)} />
                <Row label="Shape" options={CLIP_SHAPES.map((s) => ({ value: s.value, label: s.value }))} value={answers.shape} onPick={(v) => pick("shape", v)} />
                <Row label="Captions" options={SET_UP_CAPTIONS.map((c) => ({ value: c.value, label: c.label }))} value={answers.captions} onPick={(v) => pick("captions", v)} />
              </>
            )}
          </Panel>
        );
      case "cut":
        return (
          <Panel title="The highlight">
            <Row label="Make this" options={YES_NO} value={makesCut(answers.make) ? "yes" : "no"} refuse={refuseOff("cut")} onPick={(v) => pick("make", switchItem(answers.make, "cut", v === "yes"))} />
            {makesCut(answers.make) && (
              <>
                <Row
                  label="Length"
                  options={cutLengthChoices(durationS).map((c) => ({ ...c, title: c.disabled ? "Longer than the video" : undefined }))}
                  value={fitLength(answers.cutLength, durationS)}
                  onPick={(v) => pick("cutLength", v)}
                />
                <Row label="Joined with" options={[{ value: "cut", label: "Cuts" }, { value: "fade", label: "Fades" }]} value={answers.joins} onPick={(v) => pick("joins", v)} />
                <Row label="Shape" options={CUT_SHAPES.map((s) => ({ value: s.value, label: s.value === "source" ? "As shot" : s.value }))} value={answers.cutShape} onPick={(v) => pick("cutShape", v)} />
                <Row label="Pace" options={PACES} value={answers.pace || settings?.defaultPace || "auto"} onPick={(v) => pick("pace", v)} />
              </>
            )}
          </Panel>
        );
      case "stills":
        return (
          <Panel title="Stills">
            <Row label="Make this" options={YES_NO} value={answers.stills > 0 ? "yes" : "no"} onPick={(v) => pick("stills", v === "yes" ? 12 : 0)} />
            {answers.stills > 0 && <Row label="How many" options={[6, 12, 24].map((n) => ({ value: n, label: String(n) }))} value={answers.stills} onPick={(v) => pick("stills", v)} />}
          </Panel>
        );
      default:
        return null;
    }
  })();

  return (
    <section data-screen="setup" className="relative min-h-[calc(100vh-3.5rem)] overflow-hidden">
      {strip && stripUrl && !playing && (
        <div aria-hidden="true" className="absolute inset-0 opacity-20 blur-sm" style={frameCoverStyle(strip, stripUrl, durationS * 0.1, 16 / 9) as React.CSSProperties} />
      )}
      <div className="relative mx-auto flex max-w-6xl gap-10 p-10">
        <div className="flex flex-1 flex-col gap-6">
          <p data-testid="setup-meta" className="font-mono text-xs opacity-70">
            {metaLine(durationS, info?.width ?? 0, info?.height ?? 0, videos)}
            {videos > 1 && onRearrange && (
              <button type="button" onClick={onRearrange} className="ml-3 underline">
                Rearrange
              </button>
            )}
          </p>
          <p data-testid="setup-sentence" className="font-display text-5xl uppercase leading-tight">
            Find{" "}
            <Word k="focus" open={openWord} onOpen={toggleWord} title={focus.title}>
              {focus.text}
            </Word>{" "}
            in this{" "}
            <Word k="kind" open={openWord} onOpen={toggleWord}>
              {kindWord(answers.kind, guessing)}
            </Word>
            ,
            {makesCut(answers.make) && (
              <>
                {" featuring "}
                <Word k="cast" open={openWord} onOpen={toggleWord}>
                  {castWord(answers, castView.picked.length, castView.label)}
                </Word>
                ,
              </>
            )}
            {" and make "}
            {items.map((item, i) => (
              <span key={item.key}>
                {joinerBefore(i, items.length)}
                <Word k={item.key} open={openWord} onOpen={toggleWord} struck={!item.on}>
                  {item.text}
                </Word>
              </span>
            ))}
            .
          </p>
          {used && (
            <p className="text-sm">
              {used}{" "}
              <button type="button" className="underline" onClick={() => setAnswers((a) => ({ ...a, fromS: null, toS: null }))}>
                use all of it
              </button>
            </p>
          )}
          {panel}
          <div className="flex flex-wrap items-center gap-4">
            <button
              type="button"
              data-testid="setup-start"
              disabled={reason !== null}
              onClick={start}
              title={estimate > 0 && !reason ? creditTitle(estimate, creditsLeft ?? 0) : undefined}
              className="rounded-full bg-accent px-6 py-3 font-semibold text-white disabled:opacity-40"
            >
              {startLabel(answers, clipCount, highlightExists)}
              {estimate > 0 && !reason && <span className="ml-2 font-mono text-xs">{estimate}</span>}
            </button>
            <p data-testid="setup-hint" className="text-sm opacity-70">
              {reason ?? HINT}
            </p>
          </div>
          {estimate > 0 && creditsLeft !== null && creditsLeft < estimate && <p title={CREDIT_NOTE}>{creditShortfall(estimate, creditsLeft)}</p>}
          <div className="flex items-center gap-3">
            <button
              type="button"
              data-testid="preview-video"
              disabled={fileMissing && !media?.proxyPath}
              onClick={() => setPlaying((p) => !p)}
              className="rounded-full border border-line px-4 py-2 text-sm disabled:opacity-40"
            >
              {playing ? `Hide the video · ${timecode(timeS)} / ${timecode(durationS)}` : "Preview the video"}
            </button>
            {playing && <VolumeControl volume={volume.volume} muted={volume.muted} onVolume={volume.setVolume} onMute={() => volume.setMuted(!volume.muted)} />}
          </div>
          {playing && (
            <div className="relative">
              <video
                ref={(el) => {
                  video.current = el;
                  setVideoEl(el);
                }}
                data-testid="setup-video"
                data-growing={growing ? "true" : "false"}
                src={media?.proxyPath ? `${assetUrl(media.proxyPath) ?? ""}#t=${timeS.toFixed(3)}` : undefined}
                playsInline
                onTimeUpdate={(e) => setTimeS(e.currentTarget.currentTime)}
                onEnded={() => setPlaying(false)}
                className="w-full rounded-lg bg-black"
              />
              {!canPreview || (growing && readyS <= 0) ? (
                <p data-testid="preview-wait" className="absolute bottom-2 left-3 text-sm text-white">
                  {failure ? `The preview could not be made. ${failure}` : "Getting the video ready…"}
                </p>
              ) : null}
            </div>
          )}
        </div>
        {!playing && (
          <aside data-testid="what-youll-get" className="flex w-80 flex-col gap-6" aria-label="What you'll get">
            {makesClips(answers.make) && (
              <figure className={openWord === "clips" ? "rounded-lg outline outline-2 outline-accent" : ""}>
                <div className="flex gap-2">
                  {Array.from({ length: clipTileCount(answers.count) }, (_v, i) => (
                    <span
                      key={i}
                      className="relative flex-1 overflow-hidden rounded bg-line"
                      style={{ aspectRatio: answers.shape.replace(":", " / "), ...(strip && stripUrl ? frameCoverStyle(strip, stripUrl, durationS * (0.2 + i * 0.12), 1) : {}) }}
                    >
                      {i === clipTileCount(answers.count) - 1 && answers.captions !== "none" && (
                        <span className="absolute inset-x-0 bottom-2 text-center text-[9px] font-bold uppercase text-white">the best bit</span>
                      )}
                    </span>
                  ))}
                </div>
                <figcaption className="text-sm">{capital(items[0].text)}</figcaption>
              </figure>
            )}
            {makesCut(answers.make) && (
              <figure className={openWord === "cut" ? "rounded-lg outline outline-2 outline-accent" : ""}>
                <HighlightPreview strip={strip} stripUrl={stripUrl} durationS={durationS} pace={answers.pace || settings?.defaultPace || ""} fades={answers.joins === "fade"} />
                <span className="mt-1 block h-1 rounded bg-accent" style={{ width: `${barScale(answers.cutLength) * 70}%` }} />
                <figcaption className="text-sm">
                  {highlightPreviewLabel(answers.cutLength)}
                  <br />
                  {highlightPreviewLine(answers.pace || settings?.defaultPace || "", answers.joins)}
                </figcaption>
              </figure>
            )}
            {answers.stills > 0 && (
              <figure className={openWord === "stills" ? "rounded-lg outline outline-2 outline-accent" : ""}>
                <div className="relative h-24">
                  {Array.from({ length: stillLayers(answers.stills) }, (_v, i) => (
                    <span key={i} className="absolute h-20 w-32 rounded border-2 border-white bg-line shadow" style={{ left: i * 10, top: i * 6, ...(strip && stripUrl ? frameCoverStyle(strip, stripUrl, durationS * (0.3 + i * 0.2), 1.6) : {}) }} />
                  ))}
                </div>
                <figcaption className="text-sm">{answers.stills} stills</figcaption>
              </figure>
            )}
          </aside>
        )}
      </div>
      <FindThemSheetHost targets={castView.targets} onChanged={() => void cast.reload()} />
    </section>
  );
}

function Panel({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div role="region" aria-label={title} className="flex flex-col gap-3 rounded-xl border border-line bg-ground/90 p-5">
      <h3 className="font-semibold">{title}</h3>
      {children}
    </div>
  );
}

/** A small player that cycles through frames of the video at the pace's shot lengths. */
function HighlightPreview({ strip, stripUrl, durationS, pace, fades }: { strip: import("../../core/frames").FrameStrip | null; stripUrl: string | undefined; durationS: number; pace: string; fades: boolean }) {
  const shots = shotLengths(pace);
  const [shot, setShot] = useState(0);
  useEffect(() => {
    const timer = setTimeout(() => setShot((s) => (s + 1) % shots.length), shots[shot % shots.length]);
    return () => clearTimeout(timer);
  }, [shot, shots]);
  const at = durationS * ((shot + 0.5) / shots.length);
  return (
    <div
      data-testid="highlight-preview"
      className="aspect-video w-full rounded bg-line"
      style={{
        ...(strip && stripUrl ? frameCoverStyle(strip, stripUrl, at, 16 / 9) : {}),
        transition: fades ? `background-position ${fadeMs(shots[shot % shots.length])}ms` : undefined,
      }}
    />
  );
}
