// The onboarding sentence and the choices of its step: each word opens its step, the
// question and its choices below, the review's folder line, and the way back and on.
import { fileName } from "../../core/format";
import { QUESTIONS, headLine, reviewLine, sentence, type Step } from "./choices";
import { StepChoices } from "./StepChoices";
import type { OnboardingState } from "./useOnboarding";

export function SentenceWalk({ o }: { o: OnboardingState }) {
  const { choices, chosen, at, review, steps, firstWord, goTo, choose, hasAi, chooseFolder, setFolderAlert, folderAlert, saveError, back, next, saving } = o;
  const shownStep: Step | null = review ? null : o.step;
  const chosenWord = (s: Step) => (review ? chosen.has(s) : s === o.step);
  const later = (s: Step) => !review && steps.indexOf(s) > at;
  return (
    <div>
      <p className="mb-4 text-sm opacity-70">{headLine(review ? null : at, steps.length)}</p>
      <p className="font-display text-4xl uppercase leading-tight" data-testid="sentence">
        {sentence(choices).map((part, i, parts) => {
          if (typeof part === "string") {
            // A full stop right after a word stays on the word's line.
            const text = typeof parts[i - 1] !== "string" && part.startsWith(".") ? part.slice(1) : part;
            return <span key={i}>{text}</span>;
          }
          const next = parts[i + 1];
          return (
            <span key={i} className="whitespace-nowrap">
              <button
                ref={part.step === "make" ? firstWord : undefined}
                type="button"
                title="Change this"
                data-word={part.step}
                onClick={() => goTo(steps.indexOf(part.step))}
                className={`uppercase underline decoration-2 underline-offset-4 ${chosenWord(part.step) ? "text-fern" : ""} ${later(part.step) ? "opacity-40" : ""}`}
              >
                {part.word}
              </button>
              {typeof next === "string" && next.startsWith(".") ? "." : ""}
            </span>
          );
        })}
      </p>
      <p className="mt-6 text-lg font-semibold">{shownStep ? QUESTIONS[shownStep] : reviewLine(chosen.size > 0)}</p>
      {shownStep && (
        <StepChoices step={shownStep} choices={choices} hasAi={hasAi} onPick={(c) => choose(c, shownStep)} onFolder={chooseFolder} onNoFolder={() => setFolderAlert(null)} />
      )}
      {folderAlert && shownStep === "watch" && (
        <p role="alert" className="mt-3 text-sm font-semibold text-red-700">
          {folderAlert}
        </p>
      )}
      {review && (
        <button type="button" className="mt-4 text-sm underline" onClick={() => goTo(steps.indexOf("watch"))}>
          {choices.watch ? `Watching ${fileName(choices.watch)} for new videos` : "Not watching a folder for new videos"}
        </button>
      )}
      {saveError && (
        <p role="alert" className="mt-4 rounded-lg border border-red-700 p-3 text-sm text-red-700">
          Tovu couldn't save your choices, so nothing is lost: try again. {saveError}
        </p>
      )}
      <nav className="mt-8 flex items-center gap-4">
        {(at > 0 || review) && (
          <button type="button" onClick={back} className="rounded-full border border-line px-5 py-2">
            Back
          </button>
        )}
        <span className="flex gap-2">
          {steps.map((s, i) => (
            <button
              key={s}
              type="button"
              aria-label={QUESTIONS[s]}
              aria-current={!review && i === at ? "step" : undefined}
              onClick={() => goTo(i)}
              className={`h-2.5 w-2.5 rounded-full ${!review && i === at ? "bg-accent" : "bg-line"}`}
            />
          ))}
        </span>
        <button type="button" disabled={saving} onClick={next} className="ml-auto rounded-full bg-accent px-6 py-2 font-semibold text-ground disabled:opacity-50">
          {review ? "Start using Tovu" : at === steps.length - 1 ? "Review" : "Next"}
        </button>
      </nav>
    </div>
  );
}
