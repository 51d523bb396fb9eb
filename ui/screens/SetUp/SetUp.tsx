// Step 1 of a project: one sentence of choices, a panel for the word being changed, a
// preview of what will be made, and the video behind it.
import { startHold } from "../startHolds";
import { useState } from "react";
import { assetUrl } from "../../core/files";
import { frameCoverStyle } from "../../core/frames";
import { timecode } from "../../core/format";
import { notSaved } from "../../widgets/style/rows";
import { useShortcuts } from "../../core/hooks";
import { STYLE_DEFAULTS } from "../../stores/clipStyle";
import { startSetUp } from "../../stores/projectAnswers";
import { projectPlace, useSayHereOr } from "../../stores/unsaid";
import { fitLength, makesCut } from "../../stores/vocabulary";
import { FindThemSheetHost } from "../People/FindThemSheet";
import { usePeopleCast } from "../People/peopleCast";
import { Sentence } from "./Sentence";
import { focusWord, metaLine, sentenceItems, usedPartLine } from "./setUp";
import { StartRow } from "./StartRow";
import { useFirstShowNudge } from "./useFirstShowNudge";
import { useSetUpAnswers } from "./useSetUpAnswers";
import { useSetUpProject } from "./useSetUpProject";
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
  const project = useSetUpProject();
  const { stores, settings, info, fileHash, paths, durationS, videos, fileMissing, ai, hasKey, reason } = project;
  const nudging = useFirstShowNudge();

  const lookHeld = () => startHold("look", fileHash, stores.run, stores.clipJobs.currentJob()).held;
  const { cast, view: castView } = usePeopleCast(fileHash, paths, lookHeld);
  const { answers, setAnswers, guessing, openWord, setOpenWord, toggleWord, clipCount, pick } = useSetUpAnswers(fileHash, paths, settings, highlightExists);
  const [saveNote, setSaveNote] = useState<string | null>(null);
  // A switch refused after the user started (or left) is said where they are in the project.
  const say = useSayHereOr(stores.unsaid, projectPlace(fileHash));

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
      const text = notSaved(failure);
      say(text, () => setSaveNote(text));
    }
  };

  const video = useSetUpVideo(fileHash, paths, durationS, project.preparingHere);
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
            focus={focusWord(answers, ai)}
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
          <StartRow project={project} answers={answers} clipCount={clipCount} highlightExists={highlightExists} onStart={start} />
          <VideoPreview video={video} durationS={durationS} fileMissing={fileMissing} />
        </div>
        {!playing && (
          <WhatYoullGet
            answers={answers}
            items={items}
            openWord={openWord}
            strip={strip}
            stripUrl={stripUrl}
            durationS={durationS}
            defaultPace={settings?.defaultPace || ""}
            highlight={settings?.clipStyle?.highlight ?? STYLE_DEFAULTS.highlight}
          />
        )}
      </div>
      <FindThemSheetHost targets={castView.targets} asked={castView.findAsked} held={lookHeld()} onChanged={() => void cast.reload()} onClosed={cast.findClosed} />
    </section>
  );
}
