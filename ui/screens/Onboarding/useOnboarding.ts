// The onboarding sentence as the user walks it: the choices (what the user picked over the
// settings and defaults as they are now), the step shown or the review,
// choosing a folder to watch, and finishing (saved, or kept with every answer on a failure).
import { useMemo, useRef, useState } from "react";
import * as watchCommands from "../../commands/watch";
import { pickFolder } from "../../core/files";
import { errorText } from "../../core/format";
import { useShortcuts, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { placeAfterMakeChange, startChoices, stepsFor, withPick, withPicks, type Choices, type Picks, type Step } from "./choices";
import { finishWithChoices, skipOnboarding } from "./finish";
import { useLanding } from "./Landing";

export function useOnboarding() {
  const stores = useAppStores();
  const settings = useStore(stores.settings);
  const hasAi = !!settings?.hasKey || settings?.aiVia === "pass" || settings?.aiVia === "key";
  useStore(stores.answers);
  // Only what the user picked is kept; the rest is read live from the settings and the
  // set-up defaults, so a change made elsewhere meanwhile (read again when the window is
  // back in focus) shows, and is what finishing writes. A value stored elsewhere after the
  // user picked that field wins.
  const [picks, setPicks] = useState<Picks>({});
  const given = startChoices(settings, stores.answers.defaults());
  const choices = withPicks(given, picks);
  const [chosen, setChosen] = useState<Set<Step>>(() => new Set());
  const [at, setAt] = useState(0);
  const [review, setReview] = useState(false);
  const [folderAlert, setFolderAlert] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [leaving, setLeaving] = useState(false);
  const [landed, setLanded] = useState(false);
  const firstWord = useRef<HTMLButtonElement | null>(null);

  const steps = useMemo(() => stepsFor(choices.make), [choices.make]);
  const step = steps[at];
  const landing = useLanding("first", () => firstWord.current, () => setLanded(true));

  const choose = (next: Choices, which: Step) => {
    setPicks((p) => withPick(p, which, next, given));
    setChosen((s) => new Set(s).add(which));
    if (which === "make" && next.make !== choices.make) setAt(placeAfterMakeChange(stepsFor(next.make), step));
  };
  const goTo = (index: number) => {
    setReview(false);
    setAt(index);
  };
  const next = () => {
    if (review) void start();
    else if (at === steps.length - 1) setReview(true);
    else setAt(at + 1);
  };
  const back = () => {
    if (review) setReview(false);
    else if (at > 0) setAt(at - 1);
  };

  const finished = useRef(false);
  const finish = async (run: () => Promise<string | null>) => {
    if (finished.current) return;
    finished.current = true;
    setSaving(true);
    setSaveError(null);
    const failed = await run();
    setSaving(false);
    if (failed) {
      // Kept on the review with every answer, so the user can try again.
      finished.current = false;
      setSaveError(failed);
    } else {
      setLeaving(true);
    }
  };
  const start = () => finish(() => finishWithChoices(stores, choices, hasAi));
  const skip = () => finish(() => skipOnboarding(stores));

  const chooseFolder = async () => {
    const folder = await pickFolder(choices.watch).catch(() => null);
    if (!folder) return;
    let refusal: string | null;
    try {
      refusal = await watchCommands.watchFolderRefusal(folder);
    } catch (failure) {
      refusal = errorText(failure);
    }
    setFolderAlert(refusal || null);
    if (!refusal) choose({ ...choices, watch: folder }, "watch");
  };

  useShortcuts(
    "Onboarding",
    landed
      ? [
          // The key is the step's own: a focused button must not take the same press as well.
          {
            key: "enter",
            does: "moves on",
            run: (event) => {
              event.preventDefault();
              next();
            },
          },
          { key: "arrowright", does: "moves on", run: next },
          { key: "arrowleft", does: "goes back", run: back },
        ]
      : [],
  );

  return { hasAi, choices, chosen, at, review, folderAlert, setFolderAlert, saving, saveError, leaving, landed, firstWord, steps, step, landing, choose, goTo, next, back, skip, chooseFolder };
}

export type OnboardingState = ReturnType<typeof useOnboarding>;
