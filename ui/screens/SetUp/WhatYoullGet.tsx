// What the Set up answers will make, drawn from frames of the video: clip tiles, the
// highlight cycling at its pace, and a stack of stills.
import { useEffect, useState } from "react";
import { frameCoverStyle, type FrameStrip } from "../../core/frames";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { makesClips, makesCut } from "../../stores/vocabulary";
import { CaptionSample } from "../../widgets/style";
import { capital } from "./choices";
import { barScale, clipTileCount, fadeMs, highlightPreviewLabel, highlightPreviewLine, shotLengths, stillLayers, type SentenceItem, type WordKey } from "./setUp";

export interface WhatYoullGetProps {
  answers: ProjectAnswers;
  items: SentenceItem[];
  openWord: WordKey | null;
  strip: FrameStrip | null;
  stripUrl: string | undefined;
  durationS: number;
  defaultPace: string;
  /** The highlight colour the clips' captions use. */
  highlight: string;
}

const SAMPLE_WORDS = ["the", "best", "bit"];

export function WhatYoullGet({ answers, items, openWord, strip, stripUrl, durationS, defaultPace, highlight }: WhatYoullGetProps) {
  return (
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
                  <span data-testid="sample-words" className="absolute inset-x-0 bottom-2 text-center">
                    <CaptionSample style={answers.captions} words={SAMPLE_WORDS} tick={SAMPLE_WORDS.length - 1} highlight={highlight} />
                  </span>
                )}
              </span>
            ))}
          </div>
          <figcaption className="text-sm">{capital(items[0].text)}</figcaption>
        </figure>
      )}
      {makesCut(answers.make) && (
        <figure className={openWord === "cut" ? "rounded-lg outline outline-2 outline-accent" : ""}>
          <HighlightPreview strip={strip} stripUrl={stripUrl} durationS={durationS} pace={answers.pace || defaultPace} fades={answers.joins === "fade"} />
          <span className="mt-1 block h-1 rounded bg-accent" style={{ width: `${barScale(answers.cutLength) * 70}%` }} />
          <figcaption className="text-sm">
            {highlightPreviewLabel(answers.cutLength)}
            <br />
            {highlightPreviewLine(answers.pace || defaultPace, answers.joins)}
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
  );
}

/** A small player that cycles through frames of the video at the pace's shot lengths. */
function HighlightPreview({ strip, stripUrl, durationS, pace, fades }: { strip: FrameStrip | null; stripUrl: string | undefined; durationS: number; pace: string; fades: boolean }) {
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
