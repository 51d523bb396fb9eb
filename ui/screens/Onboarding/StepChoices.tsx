// The choices of one onboarding step, with its note; the watch step adds a folder choice and
// how watching works.
import { fileName } from "../../core/format";
import { choicesOf, explanation, type Choices, type Step } from "./choices";

export function StepChoices(props: {
  step: Step;
  choices: Choices;
  hasAi: boolean;
  onPick: (c: Choices) => void;
  onFolder: () => void;
  onNoFolder: () => void;
}) {
  const { step, choices, hasAi, onPick, onFolder, onNoFolder } = props;
  const note = explanation(step, choices, hasAi);
  const button = (label: string, pressed: boolean, run: () => void) => (
    <button
      key={label}
      type="button"
      aria-pressed={pressed}
      onClick={run}
      className={`rounded-full border px-4 py-2 text-sm ${pressed ? "border-accent bg-accent text-ground" : "border-line"}`}
    >
      {label}
    </button>
  );
  return (
    <div className="mt-4" data-step={step}>
      <div className="flex flex-wrap gap-2">
        {choicesOf(step, choices).map((c) =>
          button(c.label, c.pressed, () => {
            if (step === "watch") onNoFolder();
            onPick(c.pick(choices));
          }),
        )}
        {step === "watch" && button(choices.watch ? fileName(choices.watch) : "Choose a folder", choices.watch !== null, onFolder)}
      </div>
      {note && <p className="mt-3 max-w-xl text-sm opacity-80">{note}</p>}
      {step === "watch" && (
        <ol className="mt-4 grid max-w-xl grid-cols-3 gap-3 text-sm">
          <li className="rounded-lg border border-line p-3">
            {choices.watch ? `A new video lands in ${fileName(choices.watch)}` : "A new video lands in the folder"}
          </li>
          <li className="rounded-lg border border-line p-3">Tovu sees it, while open</li>
          <li className="rounded-lg border border-line p-3">A highlight is made</li>
        </ol>
      )}
    </div>
  );
}
