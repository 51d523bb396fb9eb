// What the user asked of each video, kept in the web view's local storage, and the
// builders that turn those answers into engine jobs.
// The answers live in local storage; the one listener set beside its writers tells the views that read them, and holds nothing itself.
import { PROJECT_PREFIXES, STORED } from "../core/storageKeys";
import * as libraryCommands from "../commands/library";
import * as peopleCommands from "../commands/people";
import type { ClipAsk } from "../commands/clips";
import type { CutLook } from "../commands/cuts";
import * as runCommands from "../commands/run";
import type { EngineOutcome, KindGuess } from "../commands/run";
import { readObject, removeKey, writeJson } from "../core/storage";
import type { ClipJobStore } from "./clipJobs";
import type { RunController, RunStartArgs } from "./runController";
import type { SettingsView } from "./settings";
import {
  ALL_KINDS, cutLengthLabel, focusOffered, isKnownFocus, kindFromGuess, kindInfo, knownKind, makesClips, makesCut,
  readKind, type Kind, type Make,
} from "./vocabulary";
import { SHAPE } from "../core/contract";

export const DEFAULTS_KEY = STORED.defaults.key;
export const answersKey = (fileHash: string) => `${STORED.answers.key}${fileHash}`;
export const guessKey = (fileHash: string) => `${STORED.guess.key}${fileHash}`;
export const madeOpenedKey = (fileHash: string) => `${STORED.madeOpened.key}${fileHash}`;

export interface ExtraCut {
  id: string;
  name: string;
  cutLength: string;
  cutShape: string;
  joins: string;
}

export interface ProjectAnswers {
  kind: Kind;
  make: Make;
  madeChosen: boolean;
  focus: string;
  describe: string;
  count: number;
  shape: string;
  length: string;
  captions: string;
  cutLength: string;
  cutShape: string;
  joins: string;
  pace: string;
  stills: number;
  name: string;
  extraCuts: ExtraCut[];
  fromS?: number | null;
  toS?: number | null;
  featuring?: string;
  noPeople?: boolean;
  mark?: boolean;
  cutLook?: CutLook;
  cutLookKit?: string;
  startedAt?: string;
  cutMadeAt?: string;
}

export interface ProjectDefaults {
  kind?: Kind;
  kinds?: Kind[];
  make?: Make;
  madeChosen?: boolean;
  count?: number;
  focus?: string;
}

export interface Cut {
  id: string;
  name: string;
  cutLength: string;
  cutShape: string;
  joins: string;
}

const COUNTS = [5, 10, 15, 30];

function normaliseCount(count: number): number {
  if (COUNTS.includes(count)) return count;
  if (count > 15) return 30;
  let best = 10;
  for (const c of [5, 10, 15]) {
    const d = Math.abs(count - c);
    const bestD = Math.abs(count - best);
    if (d < bestD) best = c;
  }
  return best;
}

/**
 * The repair rules that keep answers and defaults stored by older versions valid: every read
 * applies them, and the stored records are rewritten through them once (storedMigrations.ts).
 */
export function repairStored(raw: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = { ...raw };
  if ("kind" in raw) out.kind = readKind(raw.kind);
  if (Array.isArray(raw.kinds)) {
    const kinds: Kind[] = [];
    for (const value of raw.kinds) {
      const expanded = value === "auto" ? ALL_KINDS : [knownKind(value)];
      for (const k of expanded) if (k && !kinds.includes(k)) kinds.push(k);
    }
    out.kinds = kinds;
  } else if ("kinds" in raw) {
    delete out.kinds;
  }
  if (raw.focus === "opinions") out.focus = "";
  if (typeof raw.count === "number" && Number.isFinite(raw.count)) out.count = normaliseCount(raw.count);
  else delete out.count;
  if (raw.shape === SHAPE.source) out.shape = SHAPE.wide;
  if (raw.length === "short") out.length = "60s";
  if (raw.length === "medium" || raw.length === "long" || raw.length === "any") out.length = "90s";
  if (raw.captions === "subtitle") out.captions = "plain";
  return out;
}

export function readDefaults(): ProjectDefaults {
  const raw = readObject(DEFAULTS_KEY);
  return raw ? (repairStored(raw) as ProjectDefaults) : {};
}

/** The kind a user starts with before choosing one: podcasts for creators, else holidays. */
function kindOfSettings(settings: SettingsView | null | undefined): Kind {
  return settings?.defaultMode === "creator" ? "podcast" : "holiday";
}

export function freshAnswers(settings: SettingsView | null | undefined): ProjectAnswers {
  const defaults = readDefaults();
  const style = settings?.clipStyle;
  const kind: Kind = defaults.kind ?? kindOfSettings(settings);
  const stillsSetting = settings?.defaultStills;
  const stills =
    settings?.defaultOutput === "video"
      ? 0
      : typeof stillsSetting === "number" && [0, 6, 12, 24].includes(stillsSetting)
        ? stillsSetting
        : 12;
  return {
    kind,
    make: defaults.make ?? kindInfo(kind).make,
    madeChosen: defaults.madeChosen ?? false,
    focus: isKnownFocus(defaults.focus) ? (defaults.focus as string) : "",
    describe: "",
    count: defaults.count ?? 8,
    shape: typeof style?.format === "string" ? style.format : SHAPE.tall,
    length: typeof style?.length === "string" ? style.length : "auto",
    captions: typeof style?.captions === "string" ? style.captions : "bold",
    cutLength: settings?.defaultLength || "auto",
    stills,
    cutShape: (typeof settings?.advanced?.format === "string" && settings.advanced.format) || SHAPE.source,
    pace: settings?.defaultPace || "",
    extraCuts: [],
    joins: settings?.defaultJoins === "cut" ? "cut" : "fade",
    name: "",
  };
}

function readStoredAnswers(fileHash: string): Record<string, unknown> | null {
  const raw = readObject(answersKey(fileHash));
  return raw && raw.make !== undefined && raw.make !== null ? repairStored(raw) : null;
}

export function answersOf(fileHash: string, settings: SettingsView | null | undefined): ProjectAnswers | null {
  const stored = readStoredAnswers(fileHash);
  if (!stored) return null;
  const answers = { ...freshAnswers(settings), ...stored } as ProjectAnswers;
  if (answers.focus === "describe") answers.focus = "";
  return answers;
}

export function saveDefaults(settings: SettingsView | null | undefined, patch: ProjectDefaults): ProjectDefaults {
  const current = readDefaults();
  const merged: ProjectDefaults = { ...current, ...patch };
  let kinds = merged.kinds ?? [];
  let kind = merged.kind ?? kinds[0] ?? kindOfSettings(settings);
  if (patch.kinds && patch.kinds.length) {
    kind = patch.kinds[0];
  } else if (patch.kind) {
    kinds = [patch.kind, ...kinds.filter((k) => k !== patch.kind)];
  }
  if (!kinds.length) kinds = [kind];
  const madeChosen = patch.make !== undefined ? true : merged.madeChosen === true;
  const next: ProjectDefaults = {
    kind,
    kinds,
    make: madeChosen && merged.make ? merged.make : kindInfo(kind).make,
    madeChosen,
    count: merged.count,
    focus: merged.focus,
  };
  writeJson(DEFAULTS_KEY, next);
  return next;
}

type AnswersListener = (fileHash: string) => void;
const answerListeners = new Set<AnswersListener>();

export function subscribeAnswers(listener: AnswersListener): () => void {
  answerListeners.add(listener);
  return () => {
    answerListeners.delete(listener);
  };
}

/** Stores a video's whole answers (the set-up start writes them first). */
export function storeAnswers(fileHash: string, answers: ProjectAnswers): void {
  writeJson(answersKey(fileHash), answers);
  answerListeners.forEach((l) => l(fileHash));
}

export function updateAnswers(fileHash: string, patch: Partial<ProjectAnswers>): void {
  const raw = readObject(answersKey(fileHash));
  if (!raw || raw.make === undefined || raw.make === null) return;
  writeJson(answersKey(fileHash), { ...raw, ...patch });
  answerListeners.forEach((l) => l(fileHash));
}

export function removeProjectKeys(fileHash: string): void {
  for (const prefix of PROJECT_PREFIXES) removeKey(prefix + fileHash);
}

/** The clip style with the project's own shape, captions and length in place. */
export function styleForProject<S extends Record<string, unknown>>(style: S, fileHash: string | null | undefined): S {
  if (!fileHash) return style;
  const stored = readStoredAnswers(fileHash);
  if (!stored) return style;
  const out: Record<string, unknown> = { ...style };
  if (typeof stored.shape === "string") out.format = stored.shape;
  if (typeof stored.captions === "string") out.captions = stored.captions;
  if (typeof stored.length === "string") out.length = stored.length;
  return out as S;
}

/**
 * Splits a style change between the project's answers (shape and captions) and the clip
 * style store; without answers all of it goes to the store.
 */
export function changeProjectStyle(
  fileHash: string,
  patch: Record<string, unknown>,
  toStore: (rest: Record<string, unknown>) => void,
): void {
  const { format, captions, ...rest } = patch;
  if (!readStoredAnswers(fileHash)) {
    toStore(patch);
    return;
  }
  const answersPatch: Partial<ProjectAnswers> = {};
  if (typeof format === "string") answersPatch.shape = format;
  if (typeof captions === "string") answersPatch.captions = captions;
  if (Object.keys(answersPatch).length) updateAnswers(fileHash, answersPatch);
  if (Object.keys(rest).length) toStore(rest);
}

export async function guessKind(fileHash: string, paths: string[]): Promise<Kind | null> {
  let guess = readObject(guessKey(fileHash)) as KindGuess | null;
  if (!guess) {
    try {
      const answer = await runCommands.guessKind(paths);
      if (answer && typeof answer === "object") {
        guess = answer as KindGuess;
        writeJson(guessKey(fileHash), guess);
      }
    } catch {
      return null;
    }
  }
  if (!guess || guess.guess === undefined || guess.guess === null) return null;
  return kindFromGuess(guess, readDefaults().kinds ?? []);
}

export function cutsOf(answers: ProjectAnswers): Cut[] {
  if (!makesCut(answers.make)) return [];
  const main: Cut = { id: "cut", name: answers.name, cutLength: answers.cutLength, cutShape: answers.cutShape, joins: answers.joins };
  return [main, ...(answers.extraCuts ?? [])];
}

/** The `ask` of `find_clips`. */
export function findAsk(answers: ProjectAnswers, ai: boolean): ClipAsk {
  const words = (answers.describe ?? "").trim();
  return {
    kind: kindInfo(answers.kind).clipKind,
    count: answers.count,
    focus: answers.focus && focusOffered(answers.kind, answers.focus) ? answers.focus : null,
    lookFor: ai && words ? words : null,
    length: answers.length,
    fromS: answers.fromS ?? null,
    toS: answers.toS ?? null,
    noPeople: answers.noPeople === true,
  };
}

export interface PipelineRequest {
  fileHash: string;
  paths: string[];
  answers: ProjectAnswers;
  ai: boolean;
  cut: Cut | null;
  index: number;
  videoName: string;
  targets?: number[];
  at?: string;
}

const isSet = (v: unknown) => v !== undefined && v !== null && v !== "";

/** The `run_pipeline` arguments of one request, with the summary the run controller keeps. */
export function pipelineArgs(request: PipelineRequest): RunStartArgs {
  const { answers, cut, index, ai } = request;
  const words = (answers.describe ?? "").trim();
  const stills = index === 0 ? answers.stills : 0;
  const args: RunStartArgs = {
    summary: "",
    fileHash: request.fileHash,
    paths: request.paths,
    duration: cut?.cutLength ?? answers.cutLength,
    preset: kindInfo(answers.kind).preset,
    stills,
    useApi: ai,
    lookFor: ai ? words : "",
    fast: false,
    noCut: cut === null,
    onlyManual: false,
  };
  if (answers.focus && focusOffered(answers.kind, answers.focus)) args.focus = answers.focus;
  if (isSet(request.at)) args.at = request.at;
  if (isSet(answers.pace)) args.pace = answers.pace;
  if (isSet(answers.fromS)) args.fromS = answers.fromS;
  if (isSet(answers.toS)) args.toS = answers.toS;
  if (cut?.id === "cut" && request.targets && request.targets.length) {
    args.targets = request.targets;
    args.featuring = answers.featuring || "mostly";
    if (answers.mark) args.mark = true;
  }
  if (answers.noPeople) args.noPeople = true;
  if (cut) {
    args.joins = cut.joins;
    if (isSet(answers.cutLook)) args.look = answers.cutLook;
    args.format = cut.cutShape;
    const name = cut.id === "cut"
      ? (cut.name ?? "").trim()
      : `${request.videoName} ${(cut.name ?? "").trim() || cutLengthLabel(cut.cutLength)}`;
    if (name.trim()) args.name = name;
  }
  if (!cut) {
    args.summary = `${stills} stills`;
  } else {
    const length = cut.cutLength ?? answers.cutLength;
    args.summary = length === "auto" ? "a highlight" : `a highlight of ${cutLengthLabel(length)}`;
    if (stills > 0) args.summary += ` and ${stills} stills`;
  }
  return args;
}

function requestsOf(answers: ProjectAnswers, only?: string[]): (Cut | null)[] {
  const cuts = cutsOf(answers).filter((cut) => !only || only.includes(cut.id));
  if (cuts.length) return cuts;
  return answers.stills > 0 ? [null] : [];
}

async function targetIds(fileHash: string): Promise<number[]> {
  try {
    const targets = await peopleCommands.targets(fileHash);
    return Array.isArray(targets)
      ? targets.map((t) => (t as { id?: unknown }).id).filter((id): id is number => typeof id === "number")
      : [];
  } catch {
    return [];
  }
}

const nowText = () => new Date().toISOString();

/**
 * Makes the answers' highlights (only those named by `only`, when given) and stills, one run
 * at a time, aimed at the moments `at` when given; false at the first failure.
 */
export async function makeCuts(
  fileHash: string,
  paths: string[],
  answers: ProjectAnswers,
  ai: boolean,
  run: RunController,
  videoName: string,
  at?: string,
  only?: string[],
): Promise<boolean> {
  const requests = requestsOf(answers, only);
  if (!requests.length) return true;
  const targets = await targetIds(fileHash);
  for (let index = 0; index < requests.length; index++) {
    const ok = await run.start(pipelineArgs({ fileHash, paths, answers, ai, cut: requests[index], index, videoName, targets, at }));
    if (!ok) return false;
    if (index === 0) updateAnswers(fileHash, { cutMadeAt: nowText() });
  }
  return true;
}

/** The Set up screen's start (also the watch loop's): finding clips, or making the highlights. */
export async function startSetUp(
  fileHash: string,
  paths: string[],
  answers: ProjectAnswers,
  ai: boolean,
  { run, clipJobs }: { run: RunController; clipJobs: ClipJobStore },
  videoName: string,
): Promise<boolean> {
  const stored: ProjectAnswers = { ...answers, startedAt: nowText() };
  delete stored.cutMadeAt;
  storeAnswers(fileHash, stored);
  libraryCommands.restoreRecents([fileHash], true).catch(() => undefined);
  if (makesClips(stored.make)) {
    await clipJobs.startFind(paths, fileHash, (label) => run.setBusyJob(label), { ...findAsk(stored, ai), more: true });
    return clipJobs.currentJob()?.ok === true;
  }
  return makeCuts(fileHash, paths, stored, ai, run, videoName);
}

/** Makes the first request ahead of time, as a background job, aimed at the moments `at` when given. */
export async function premakeFirst(
  fileHash: string,
  paths: string[],
  answers: ProjectAnswers,
  ai: boolean,
  videoName: string,
  kit: string | null,
  at?: string,
): Promise<EngineOutcome | null> {
  const first = requestsOf(answers)[0];
  if (first === undefined) return null;
  const { summary: _summary, fileHash: _hash, ...args } = pipelineArgs({ fileHash, paths, answers, ai, cut: first, index: 0, videoName, at });
  return runCommands.runPipeline({ ...args, premake: true }, kit);
}

/** Whether the first highlight since the last set-up is still to be made. */
export function firstCutPending(answers: ProjectAnswers): boolean {
  if (!answers.cutMadeAt || !answers.startedAt) return true;
  return !(Date.parse(answers.cutMadeAt) > Date.parse(answers.startedAt));
}
