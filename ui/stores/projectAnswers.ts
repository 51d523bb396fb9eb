// What the user asked of each video and the set-up defaults, kept in the web view's local
// storage by one store of the app's (ProjectAnswersStore), and the builders that turn those
// answers into engine jobs. Records older versions stored are rewritten once, at start-up
// (storedMigrations.ts), and every read takes values as today's by the same rule.
import { PROJECT_PREFIXES, STORED } from "../core/storageKeys";
import * as libraryCommands from "../commands/library";
import * as peopleCommands from "../commands/people";
import type { ClipAsk } from "../commands/clips";
import type { CutLook } from "../commands/cuts";
import * as runCommands from "../commands/run";
import type { EngineOutcome } from "../commands/run";
import { readObject, removeKey, writeJson } from "../core/storage";
import { clipsKey, peopleKey } from "../commands/stored";
import type { Lines } from "./line";
import { Store } from "./store";
import type { ClipJobStore } from "./clipJobs";
import type { ClipStyle } from "./clipStyle";
import type { RunController, RunStartArgs } from "./runController";
import type { SettingsView } from "./settings";
import {
  cutLengthLabel, focusOffered, isKnownFocus, kindFromGuess, kindInfo, makesClips, makesCut, type Kind, type KindGuess, type Make,
} from "./vocabulary";
import { SHAPE } from "../core/contract";
import { todaysCount, todaysValues } from "./storedMigrations";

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

/** The kind a user starts with before choosing one: podcasts for creators, else holidays. */
function kindOfSettings(settings: SettingsView | null | undefined): Kind {
  return settings?.defaultMode === "creator" ? "podcast" : "holiday";
}

/** A new video's answers: the set-up defaults over what the settings give. */
export function freshAnswers(settings: SettingsView | null | undefined, defaults: ProjectDefaults = {}): ProjectAnswers {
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
    // Read as every later read of the stored answers reads it, so the count shown is the one used.
    count: todaysCount(defaults.count ?? 8),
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

const hasMake = (raw: Record<string, unknown> | null): raw is Record<string, unknown> => !!raw && raw.make !== undefined && raw.make !== null;

/** The store's state: a count of changes, and the video whose answers changed last (null: the defaults). */
export interface AnswersState {
  changes: number;
  changed: string | null;
}

/**
 * Every video's answers and the set-up defaults. Each record is read from storage once, on
 * first use, and written through here; each change tells the followers which video changed.
 */
export class ProjectAnswersStore extends Store<AnswersState> {
  private videos = new Map<string, Record<string, unknown> | null>();
  /** Per video, each key that work noted anew since anyone's last word on it, with the value that word left (absent: none). */
  private noted = new Map<string, Record<string, { value: unknown } | null>>();
  private savedDefaults: ProjectDefaults | null = null;

  constructor() {
    super({ changes: 0, changed: null });
  }

  private changedOne(fileHash: string | null): void {
    this.set({ changes: this.get().changes + 1, changed: fileHash });
  }

  /** The video's answers as kept, or null when it has none. */
  stored(fileHash: string): Record<string, unknown> | null {
    if (!this.videos.has(fileHash)) {
      const raw = readObject(answersKey(fileHash));
      this.videos.set(fileHash, hasMake(raw) ? raw : null);
    }
    return this.videos.get(fileHash) ?? null;
  }

  defaults(): ProjectDefaults {
    if (!this.savedDefaults) this.savedDefaults = todaysValues(readObject(DEFAULTS_KEY) ?? {}) as ProjectDefaults;
    return this.savedDefaults;
  }

  /** A new video's answers, from the defaults and the settings. */
  fresh(settings: SettingsView | null | undefined): ProjectAnswers {
    return freshAnswers(settings, this.defaults());
  }

  /** The video's answers, or null when it has none stored. */
  of(fileHash: string, settings: SettingsView | null | undefined): ProjectAnswers | null {
    const stored = this.stored(fileHash);
    if (!stored) return null;
    // A count or a value of an earlier version reads as today's, whoever stored it.
    const answers = todaysValues({ ...this.fresh(settings), ...stored }) as unknown as ProjectAnswers;
    if (answers.focus === "describe") answers.focus = "";
    return answers;
  }

  saveDefaults(settings: SettingsView | null | undefined, patch: ProjectDefaults): ProjectDefaults {
    const merged: ProjectDefaults = { ...this.defaults(), ...patch };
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
    this.savedDefaults = next;
    this.changedOne(null);
    return next;
  }

  /** Stores a video's whole answers (the set-up start writes them first). */
  save(fileHash: string, answers: ProjectAnswers): void {
    writeJson(answersKey(fileHash), answers);
    this.videos.set(fileHash, { ...answers });
    this.noted.delete(fileHash);
    this.changedOne(fileHash);
  }

  /** Changes some of a video's answers, as someone's word on them; a video without answers is left without. */
  change(fileHash: string, patch: Partial<ProjectAnswers>): void {
    if (!this.stored(fileHash)) return;
    const noted = this.noted.get(fileHash);
    if (noted) for (const key of Object.keys(patch)) delete noted[key];
    this.write(fileHash, patch);
  }

  /**
   * Notes in a video's answers what work did for its own bookkeeping (a run's end, the shape a
   * make was made in): shown and stored like any change, but no one's word on those answers,
   * so a draft laid over them (`worded`) keeps what the user set there.
   */
  note(fileHash: string, patch: Partial<ProjectAnswers>): void {
    const stored = this.stored(fileHash);
    if (!stored) return;
    const noted = this.noted.get(fileHash) ?? {};
    for (const key of Object.keys(patch)) if (!(key in noted)) noted[key] = key in stored ? { value: stored[key] } : null;
    this.noted.set(fileHash, noted);
    this.write(fileHash, patch);
  }

  /**
   * Takes what the user asked on another screen as their newest word on those answers, said
   * now, while the work that stores them is still on its way: a pick made earlier elsewhere
   * gives way to it, one made after stays over it, and the work's own `note` once it lands
   * leaves it so. The answers stored stay as they are until then. Gives what takes the word
   * back (the work did not make it), unless a later word has replaced it by then.
   */
  word(fileHash: string, patch: Partial<ProjectAnswers>): () => void {
    if (!this.stored(fileHash)) return () => undefined;
    const noted = this.noted.get(fileHash) ?? {};
    const before = Object.fromEntries(Object.keys(patch).map((key) => [key, key in noted ? { at: noted[key] } : null]));
    const said = Object.fromEntries(Object.entries(patch).map(([key, value]) => [key, { value }]));
    Object.assign(noted, said);
    this.noted.set(fileHash, noted);
    this.changedOne(fileHash);
    return () => {
      const now = this.noted.get(fileHash);
      if (!now) return;
      for (const [key, was] of Object.entries(before)) {
        if (now[key] !== said[key]) continue;
        if (was) now[key] = was.at;
        else delete now[key];
      }
      this.changedOne(fileHash);
    };
  }

  /** The video's answers as anyone's last word left them: those work noted since, as they were before. */
  worded(fileHash: string): Record<string, unknown> | null {
    const stored = this.stored(fileHash);
    const noted = this.noted.get(fileHash);
    if (!stored || !noted) return stored;
    const worded = { ...stored };
    for (const [key, was] of Object.entries(noted)) {
      if (was) worded[key] = was.value;
      else delete worded[key];
    }
    return worded;
  }

  private write(fileHash: string, patch: Partial<ProjectAnswers>): void {
    const next = { ...this.stored(fileHash), ...patch };
    writeJson(answersKey(fileHash), next);
    this.videos.set(fileHash, next);
    this.changedOne(fileHash);
  }

  /** Forgets everything kept for the video (its project was deleted). */
  remove(fileHash: string): void {
    for (const prefix of PROJECT_PREFIXES) removeKey(prefix + fileHash);
    this.videos.set(fileHash, null);
    this.noted.delete(fileHash);
    this.changedOne(fileHash);
  }

  /**
   * Splits a style change between the project's answers (shape and captions) and the clip
   * style store; without answers all of it goes to the store.
   */
  changeStyle(fileHash: string, patch: Partial<ClipStyle>, toStore: (rest: Partial<ClipStyle>) => void): void {
    const { format, captions, ...rest } = patch;
    if (!this.stored(fileHash)) {
      toStore(patch);
      return;
    }
    const answersPatch: Partial<ProjectAnswers> = {};
    if (typeof format === "string") answersPatch.shape = format;
    if (typeof captions === "string") answersPatch.captions = captions;
    if (Object.keys(answersPatch).length) this.change(fileHash, answersPatch);
    if (Object.keys(rest).length) toStore(rest);
  }

  /** The kind the video is guessed to be, asked of the engine once and kept. */
  async guessKind(fileHash: string, paths: string[]): Promise<Kind | null> {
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
    return kindFromGuess(guess, this.defaults().kinds ?? []);
  }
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
const isLook = (v: unknown): v is CutLook => !!v && typeof v === "object" && !Array.isArray(v);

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
    // The native side makes a look in its own shape: each highlight is made in its own.
    if (isSet(answers.cutLook)) args.look = isLook(answers.cutLook) ? { ...answers.cutLook, shape: cut.cutShape } : answers.cutLook;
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

/** The people a run follows, as stored once the video's people line has settled (a pick or a clear on its way first). */
async function targetIds(fileHash: string, lines: Lines<unknown>): Promise<number[]> {
  try {
    const targets = await lines.after([peopleKey(fileHash)], () => peopleCommands.targets(fileHash));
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
  { run, answers: kept }: { run: RunController; answers: ProjectAnswersStore },
  videoName: string,
  at?: string,
  only?: string[],
): Promise<boolean> {
  const requests = requestsOf(answers, only);
  if (!requests.length) return true;
  const targets = await targetIds(fileHash, run.lines);
  for (let index = 0; index < requests.length; index++) {
    const ok = await run.start(pipelineArgs({ fileHash, paths, answers, ai, cut: requests[index], index, videoName, targets, at }));
    if (!ok) return false;
    if (index === 0) kept.note(fileHash, { cutMadeAt: nowText() });
  }
  return true;
}

/** The Set up screen's start (also the watch loop's): finding clips, or making the highlights. */
export async function startSetUp(
  fileHash: string,
  paths: string[],
  answers: ProjectAnswers,
  ai: boolean,
  stores: { run: RunController; clipJobs: ClipJobStore; answers: ProjectAnswersStore },
  videoName: string,
): Promise<boolean> {
  const { run, clipJobs } = stores;
  const stored: ProjectAnswers = { ...answers, startedAt: nowText() };
  delete stored.cutMadeAt;
  stores.answers.save(fileHash, stored);
  libraryCommands.restoreRecents([fileHash], true).catch(() => undefined);
  if (makesClips(stored.make)) {
    await clipJobs.startFind(paths, fileHash, (label) => run.setBusyJob(label), { ...findAsk(stored, ai), more: true });
    return clipJobs.currentJob()?.ok === true;
  }
  return makeCuts(fileHash, paths, stored, ai, stores, videoName);
}

/** Makes the first request ahead of time, as a background job, aimed at the moments `at` when given. */
export async function premakeFirst(
  fileHash: string,
  paths: string[],
  answers: ProjectAnswers,
  ai: boolean,
  videoName: string,
  kit: string | null,
  lines: Lines<unknown>,
  at?: string,
): Promise<EngineOutcome | null> {
  const first = requestsOf(answers)[0];
  if (first === undefined) return null;
  // The file hash goes along: the native side names what it makes after the project.
  const { summary: _summary, ...args } = pipelineArgs({ fileHash, paths, answers, ai, cut: first, index: 0, videoName, at });
  return lines.after([peopleKey(fileHash), clipsKey(fileHash)], () => runCommands.runPipeline({ ...args, premake: true }, kit));
}

/** Whether the first highlight since the last set-up is still to be made. */
export function firstCutPending(answers: ProjectAnswers): boolean {
  if (!answers.cutMadeAt || !answers.startedAt) return true;
  return !(Date.parse(answers.cutMadeAt) > Date.parse(answers.startedAt));
}
