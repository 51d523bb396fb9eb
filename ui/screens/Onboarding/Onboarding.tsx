// The first run: the landing animation explains Tovu, then one sentence of choices sets the
// user's defaults, with a preview of what a new project will make.
import { useEffect, useState } from "react";
import { samplePicture } from "../../core/pictures";
import { makesClips, makesCut } from "../../stores/vocabulary";
import { CAPTION_SAMPLES, CLIP_BAR, kindPlural, CUT_MARKS, CUT_SCALE, STILLS_DEPTH, clipLengthLabel, cutLabel, type Choices, type Step } from "./choices";
import { LandingView } from "./Landing";
import { SentenceWalk } from "./SentenceWalk";
import { useOnboarding } from "./useOnboarding";

const CAPTION_TICK_MS = 450;

export function Onboarding() {
  const o = useOnboarding();
  const { review, step, leaving, skip, landed, landing, choices } = o;
  const tick = useCaptionTick(!review && step === "caps");
  const shownStep: Step | null = review ? null : step;

  return (
    <section
      data-screen="onboarding"
      data-mode="creator"
      className={`relative flex min-h-screen flex-col font-body text-ink transition-all duration-500 ${leaving ? "scale-95 opacity-0" : ""}`}
    >
      <header className="flex items-center justify-between px-6 py-4">
        <span className="font-display text-3xl uppercase text-accent">Tovu</span>
        <button type="button" onClick={() => void skip()} className="text-sm underline">
          Skip setup
        </button>
      </header>
      <div aria-hidden={landed ? undefined : true} className={`${landed ? "" : "pointer-events-none"} mx-auto grid w-full max-w-6xl flex-1 grid-cols-[1fr_22rem] gap-10 px-6 pb-10`}>
        <SentenceWalk o={o} />
        <Preview choices={choices} step={shownStep} tick={tick} />
      </div>
      <LandingView kind="first" state={landing.state} rect={landing.rect}>
        <Explanation onSetUp={landing.land} onSkip={() => void skip()} />
      </LandingView>
    </section>
  );
}

function useCaptionTick(running: boolean): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      if (!document.hidden) setTick((t) => t + 1);
    }, CAPTION_TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
  return tick;
}
const CLIP_STEPS: Step[] = ["clipLen", "caps"];

function Preview({ choices, step, tick }: { choices: Choices; step: Step | null; tick: number }) {
  const clips = makesClips(choices.make);
  const cut = makesCut(choices.make);
  // Cards the step changes are outlined; those it does not are dimmed.
  const touches = (card: "clip" | "cut" | "still") => {
    if (step === null || step === "make" || step === "film" || step === "ai" || step === "watch") return true;
    if (card === "clip") return CLIP_STEPS.includes(step);
    if (card === "cut") return step === "cutLen";
    return step === "stills";
  };
  const look = (card: "clip" | "cut" | "still") =>
    step !== null && touches(card) && step !== "make" ? "ring-2 ring-accent" : step !== null && !touches(card) ? "opacity-30" : "";
  const tag =
    step === "film" ? pluralTag(choices) : step === "ai" ? (choices.ai ? "AI" : "Local") : null;
  return (
    <aside aria-label="What a new project will make" className="self-start rounded-2xl border border-line p-5">
      <h3 className="mb-4 text-sm font-semibold">What a new project will make</h3>
      {clips && (
        <div className="flex gap-3">
          {CAPTION_SAMPLES.map((sample, i) => (
            <figure key={sample} className={`relative h-40 flex-1 overflow-hidden rounded-lg bg-ink transition ${look("clip")}`}>
              <img {...samplePicture(`/onboarding/clip-${i + 1}.webp`)} alt="" className="h-full w-full object-cover opacity-80" />
              {tag && <span className="absolute left-1 top-1 rounded bg-ground px-1 text-[10px]">{tag}</span>}
              <CaptionSample style={choices.caps} text={sample} tick={tick} />
              {step === "clipLen" && (
                <span className="absolute inset-x-1 bottom-1 h-1 rounded bg-line">
                  <span className="block h-full rounded bg-fern" style={{ width: `${CLIP_BAR[choices.clipLen] * 100}%` }} />
                </span>
              )}
            </figure>
          ))}
        </div>
      )}
      {clips && <p className="mt-1 text-xs opacity-70">{clipLengthLabel(choices.clipLen)}</p>}
      {cut && (
        <figure
          className={`relative mt-4 h-24 overflow-hidden rounded-lg bg-ink transition-all ${look("cut")}`}
          style={{ width: `${(CUT_SCALE[choices.cutLen] / 1.15) * 100}%` }}
        >
          <img {...samplePicture("/onboarding/cut.webp")} alt="" className="h-full w-full object-cover opacity-80" />
          {tag && <span className="absolute left-1 top-1 rounded bg-ground px-1 text-[10px]">{tag}</span>}
          <span className="absolute inset-x-0 bottom-0 flex h-2 justify-around">
            {Array.from({ length: CUT_MARKS[choices.cutLen] }, (_, i) => (
              <span key={i} className="h-full w-0.5 bg-ground" />
            ))}
          </span>
        </figure>
      )}
      {cut && <p className="mt-1 text-xs opacity-70">{cutLabel(choices.cutLen)}</p>}
      {cut && choices.stills > 0 && (
        <div className={`relative mb-5 mt-4 h-20 w-28 transition ${look("still")}`}>
          {Array.from({ length: STILLS_DEPTH[choices.stills] ?? 1 }, (_, i) => (
            <img
              key={i}
              {...samplePicture("/onboarding/still.webp")}
              alt=""
              className="absolute h-16 w-24 rounded border border-ground object-cover"
              style={{ left: i * 6, top: i * 6 }}
            />
          ))}
          <span className="absolute -bottom-5 left-0 text-xs opacity-70">{`${choices.stills} stills`}</span>
        </div>
      )}
    </aside>
  );
}

function pluralTag(choices: Choices): string {
  const last = choices.kinds[choices.kinds.length - 1];
  return last ? kindPlural(last) : "";
}

function CaptionSample({ style, text, tick }: { style: string; text: string; tick: number }) {
  if (style === "none") return null;
  const words = text.split(" ");
  const lit = tick % words.length;
  return (
    <span
      className={`absolute inset-x-1 bottom-4 text-center text-white ${
        style === "plain" ? "text-[10px] font-normal" : "font-display text-sm uppercase leading-tight"
      }`}
    >
      {words.map((w, i) => (
        <span key={i} className={style === "pop" && i === lit ? "text-yellow-300" : ""}>
          {w}{" "}
        </span>
      ))}
    </span>
  );
}

function Explanation({ onSetUp, onSkip }: { onSetUp: () => void; onSkip: () => void }) {
  const stepsShown = [
    ["1", "Set up", "Say what to find and what to make."],
    ["2", "Keep", "Tovu shows its picks and you keep the best."],
    ["3", "Made", "Clips, a highlight and stills, ready to post."],
  ];
  return (
    <div role="dialog" aria-label="Welcome to Tovu" className="absolute inset-x-0 bottom-[8%] mx-auto max-w-3xl rounded-2xl bg-ground p-8 text-center shadow-2xl">
      <h1 className="font-display text-4xl uppercase">Welcome to Tovu</h1>
      <p className="mt-1 font-display text-2xl uppercase text-accent">Long footage in. The moments out.</p>
      <p className="mx-auto mt-3 max-w-xl">
        Drop in a long video. Tovu finds the moments worth keeping and saves what you make to a Tovu folder with your videos.
      </p>
      <ol className="mt-6 grid grid-cols-3 gap-4 text-left">
        {stepsShown.map(([n, title, line]) => (
          <li key={n} className="rounded-xl border border-line p-4">
            <span className="font-display text-2xl text-accent">{n}</span>
            <p className="font-semibold">{title}</p>
            <p className="text-sm opacity-80">{line}</p>
          </li>
        ))}
      </ol>
      <div className="mt-6 flex items-center justify-center gap-4">
        <button type="button" onClick={onSetUp} className="rounded-full bg-accent px-6 py-2 font-semibold text-ground">
          Set up Tovu
        </button>
        <span className="text-sm opacity-70">About forty seconds</span>
        <button type="button" onClick={onSkip} className="text-sm underline">
          Skip setup
        </button>
      </div>
    </div>
  );
}
