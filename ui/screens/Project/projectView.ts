// The rules of the project view: which Keep tabs exist, what each tab says, and what the
// Keep and Made faces show while a highlight is being made.
import type { ProjectAnswers } from "../../stores/projectAnswers";
import type { VideoPage } from "../../stores/videoPages";
import { cutLengthLabel, makesClips, makesCut } from "../../stores/vocabulary";

export type KeepTab = NonNullable<VideoPage["keepTab"]>;

export interface TabFacts {
  answers: ProjectAnswers | null;
  found: number;
  kept: number;
  clipJobHere: boolean;
  hasRun: boolean;
  stillCount: number;
  runningHere: boolean;
}

export function clipsHere(f: Pick<TabFacts, "answers" | "found" | "clipJobHere">): boolean {
  return (!!f.answers && makesClips(f.answers.make)) || f.found > 0 || f.clipJobHere;
}

export function keepTabs(f: TabFacts): KeepTab[] {
  const tabs: KeepTab[] = [];
  const clips = clipsHere(f);
  if (clips) tabs.push("clips");
  if (f.hasRun || !clips || (!!f.answers && makesCut(f.answers.make))) tabs.push("cut");
  if (f.stillCount > 0 || (f.answers?.stills ?? 0) > 0) tabs.push("stills");
  return tabs;
}

export const shownTab = (tabs: KeepTab[], chosen: KeepTab) => (tabs.includes(chosen) ? chosen : tabs[0] ?? "cut");

export const MAKING = "Making…";

export function tabLine(tab: KeepTab, f: TabFacts): string | null {
  if (tab === "clips") return f.found > 0 ? `${f.kept} kept of ${f.found}` : "None yet";
  if (tab === "cut") {
    if (f.hasRun) {
      const length = f.answers?.cutLength;
      return !length ? "Made" : length === "auto" ? null : cutLengthLabel(length);
    }
    return f.runningHere ? MAKING : "Not made yet";
  }
  if (f.hasRun && f.stillCount > 0) return String(f.stillCount);
  return f.runningHere ? MAKING : "Not made yet";
}

export const TAB_NAMES: Record<KeepTab, string> = { clips: "Clips", cut: "Highlight", stills: "Stills" };

export type KeepScreen = "progress" | "highlight" | "stills" | "clips";

/** A highlight being made shows its progress, with Stop, wherever it is asked for: its own tabs, or Keep without clips. */
export function keepScreen(tab: KeepTab, here: boolean, runningHereWithoutError: boolean): KeepScreen {
  if (runningHereWithoutError && (!here || tab !== "clips")) return "progress";
  if (tab === "cut") return "highlight";
  if (tab === "stills") return "stills";
  return "clips";
}

export type MadeScreen = "progress" | "error" | "made";

export function madeScreen(runHere: boolean, running: boolean, error: string | null): MadeScreen {
  if (runHere && error) return "error";
  if (runHere && running) return "progress";
  return "made";
}

/** "Choosing from n likely moments" while the run chooses, else that it is making the highlight. */
export function runStripNote(stage: string | null | undefined, maybe: unknown[] | null): string {
  const choosing = stage === "candidates" || stage === "rank" || stage === "select";
  return choosing && maybe && maybe.length ? `Choosing from ${maybe.length} likely moments` : "Tovu is making the highlight";
}

export const runHints = (stage: string | null | undefined) => stage === "candidates" || stage === "rank" || stage === "select";
