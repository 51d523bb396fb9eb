// Step 1 of a project: one sentence of choices, a panel for the word being changed, a
// preview of what will be made, and the video behind it.
import { useState } from "react";
import { assetUrl } from "../../core/files";
import { frameCoverStyle } from "../../core/frames";
import { errorText, timecode } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { useOpenProject } from "../../stores/useOpenProject";
import { startSetUp } from "../../stores/projectAnswers";
import { aiOn as aiOnOf } from "../../stores/settings";
import { fitLength, makesCut } from "../../stores/vocabulary";
import { creditSums } from "../../widgets/account/credits";
import { usePassStatus } from "../../widgets/account/TopBarAccount";
import { FindThemSheetHost } from "../People/FindThemSheet";
import { usePeopleCast } from "../People/peopleCast";
import { Sentence } from "./Sentence";
import { blockReason, CREDIT_NOTE, creditEstimate, creditShortfall, creditTitle, focusWord, HINT, metaLine, sentenceItems, startLabel, usedPartLine } from "./setUp";
import { useFirstShowNudge } from "./useFirstShowNudge";
import { useSetUpAnswers } from "./useSetUpAnswers";
import { useSetUpVideo } from "./useSetUpVideo";
import { VideoPreview } from "./VideoPreview";
import { WhatYoullGet } from "./WhatYoullGet";
import { WordPanel } from "./WordPanel";

export interface SetUpProps {
  onStarted: () => void;
  onRearrange?: () => void;
  highlightExists: boolean;
}

export function SetUp({ onStarted, onRearrange, highlightExists }: SetUpProps) {
  const { stores, places, timeline, info, fileHash, paths } = useOpenProject();
  const settings = useStore(stores.settings);
  const runState = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  const library = useStore(stores.library);
  const durationS = info?.durationS || timeline?.durationS || 0;
  const videos = places.reelClips?.length ?? 1;
  const entry = library.entries?.find((e) => e.fileHash === fileHash);
  const fileMissing = entry?.present === false;
  const ai = aiOnOf(settings);
  const hasKey = !!settings && (!!settings.hasKey || settings.aiVia === "pass" || settings.aiVia === "key");
  const viaPass = ai && settings?.aiVia === "pass";
  const pass = usePassStatus(viaPass);
  const creditsLeft = pass ? creditSums(pass).left : null;
  const nudging = useFirstShowNudge();

  const { cast, view: castView } = usePeopleCast(fileHash, paths, () => {
    const s = stores.run.get();
    return s.running || s.busyJob !== null || stores.clipJobs.currentJob()?.running === true;
  });
  const { answers, setAnswers, guessing, openWord, setOpenWord, toggleWord, clipCount, pick } = useSetUpAnswers(fileHash, paths, settings, highlightExists);
  const [saveNote, setSaveNote] = useState<string | null>(null);

  const reason = blockReason(fileHash, {
    paths,
    fileMissing,
    runFileHash: runState.job?.fileHash ?? null,
    runRunning: runState.running,
    clipJobFileHash: clipJob?.fileHash ?? null,
    clipJobRunning: clipJob?.running === true,
    engineBusy: stores.run.busyBesides(fileHash),
  });

  const start = () => {
    if (reason) return;
    const ready = makesCut(answers.make) ? { ...answers, cutLength: fitLength(answers.cutLength, durationS) } : answers;
    void startSetUp(fileHash, paths, ready, ai, stores, info?.name ?? "");
    stores.passStatus.markStale();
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

  const video = useSetUpVideo(fileHash, paths, durationS, runState.preparing?.fileHash === fileHash);
  const { media, playing, setPlaying, showAt } = video;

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
  const estimate = viaPass ? creditEstimate(durationS, answers) : 0;
  const used = usedPartLine(answers.fromS, answers.toS, durationS, timecode);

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
          <Sentence
            answers={answers}
            items={items}
            focus={focus}
            guessing={guessing}
            picked={castView.picked.length}
            castLabel={castView.label}
            openWord={openWord}
            toggleWord={toggleWord}
            nudging={nudging}
          />
          {used && (
            <p className="text-sm">
              {used}{" "}
              <button type="button" className="underline" onClick={() => setAnswers((a) => ({ ...a, fromS: null, toS: null }))}>
                use all of it
              </button>
            </p>
          )}
          <WordPanel
            openWord={openWord}
            answers={answers}
            setAnswers={setAnswers}
            pick={pick}
            settings={settings}
            ai={ai}
            hasKey={hasKey}
            onUseApi={setUseApi}
            saveNote={saveNote}
            cast={cast}
            castView={castView}
            showAt={showAt}
            durationS={durationS}
          />
          <div className="flex flex-wrap items-center gap-4">
            <button
              type="button"
              data-testid="setup-start"
              disabled={reason !== null}
              onClick={start}
              title={estimate > 0 && !reason ? creditTitle(estimate, creditsLeft) : undefined}
              className="rounded-full bg-accent px-6 py-3 font-semibold text-white disabled:opacity-40"
            >
              {startLabel(answers, clipCount, highlightExists)}
              {estimate > 0 && !reason && <span className="ml-2 font-mono text-xs">{estimate}</span>}
            </button>
            <p data-testid="setup-hint" className="text-sm opacity-70">
              {reason ?? HINT}
            </p>
          </div>
          {estimate > 0 && creditsLeft !== null && creditsLeft < estimate && <p data-testid="setup-credits" title={CREDIT_NOTE}>{creditShortfall(estimate, creditsLeft)}</p>}
          <VideoPreview video={video} durationS={durationS} fileMissing={fileMissing} />
        </div>
        {!playing && <WhatYoullGet answers={answers} items={items} openWord={openWord} strip={strip} stripUrl={stripUrl} durationS={durationS} defaultPace={settings?.defaultPace || ""} />}
      </div>
      <FindThemSheetHost targets={castView.targets} asked={castView.findAsked} onChanged={() => void cast.reload()} onClosed={cast.findClosed} />
    </section>
  );
}
