// Native answers as tests give them: only the members a test is about. The rest stay out, so
// a rule that reads more than its test gives shows it by failing.
import type { PassStatus } from "../commands/account";
import type { HealthAnswer } from "../commands/desktop";
import type { Results } from "../commands/library";
import type { UpdateFound } from "../commands/update";
import type { Clip, ClipsView } from "../commands/clips";
import type { SettingsView } from "../commands/settings";
import type { RunStartArgs } from "../stores/runController";

export type Some<T> = T extends readonly unknown[] ? T : T extends object ? { [K in keyof T]?: Some<T[K]> } : T;

export const settingsWith = (members: Some<SettingsView> = {}): SettingsView => members as SettingsView;
export const statusWith = (members: Some<PassStatus> = {}): PassStatus => members as PassStatus;
type ResultsClip = Results["cutClips"][number];
type ResultsStill = Results["stills"][number];
type ResultsGiven = Partial<Omit<Results, "cutClips" | "stills">> & { cutClips?: Partial<ResultsClip>[]; stills?: Partial<ResultsStill>[] };
/** A `results` answer with the moments and stills a test gives, each filled out as the native side writes one. */
export const resultsWith = ({ cutClips = [], stills = [], ...members }: ResultsGiven = {}): Results =>
  ({
    runId: null,
    cutPath: null,
    needsRecut: false,
    askedSeconds: null,
    ...members,
    cutClips: cutClips.map((c) => ({
      id: 0, startS: 0, endS: 0, trimmed: false, savedStartS: null, savedEndS: null, kept: null, added: false, marked: false,
      inVideo: false, hold: "none", holdId: null, heldInVideo: false, renderedHoldId: null, presence: null, ...c,
    })),
    stills: stills.map((s) => ({ id: 0, time: 0, path: null, category: null, kept: null, added: false, ...s })),
  }) as Results;
export const healthWith = (members: Some<HealthAnswer> = {}): HealthAnswer => members as HealthAnswer;
export const updateWith = (members: Some<UpdateFound> = {}): UpdateFound => members as UpdateFound;
/** A clip of the clips view: its bounds and what the test is about. */
export const clipWith = (members: Some<Clip> & { startS: number; endS: number }): Clip => members as Clip;
export const clipsViewWith = (members: Some<ClipsView> = {}): ClipsView => members as ClipsView;
export const chosenByWith = (members: Some<ClipsView["chosenBy"]>): ClipsView["chosenBy"] => members as ClipsView["chosenBy"];

/** A run as the set-up starts one, with the needed `run_pipeline` arguments at plain values. */
export const runStart = (fileHash: string, paths: string[], more: Partial<RunStartArgs> = {}): RunStartArgs => ({
  summary: "a highlight",
  fileHash,
  paths,
  duration: "auto",
  preset: "balanced",
  stills: 0,
  useApi: false,
  fast: false,
  ...more,
});
