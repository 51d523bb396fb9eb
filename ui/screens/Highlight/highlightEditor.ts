// The rules of the highlight editor: the run's scenes and stills as the results give them,
// their titles, trims and adds, the Make button, and the words each part shows (the edits
// are in highlightEdits.ts, the look in highlightLook.ts).
import type { Results, Timeline } from "../../commands/library";
import type { EngineOutcome } from "../../commands/run";
import { errorText, shortLength, timecode } from "../../core/format";

// ---------------------------------------------------------------- results

export interface CutClip {
  id: number;
  startS: number;
  endS: number;
  kept: boolean | null;
  trimmed: boolean;
  marked: boolean;
}

export interface Still {
  id: number;
  timeS: number;
  path: string | null;
  kept: boolean | null;
  added: boolean;
}

export interface ResultsView {
  runId: number | null;
  cutPath: string | null;
  /** The newest run of the video that wrote a highlight. */
  cutRunId: number | null;
  needsRecut: boolean;
  askedSeconds: number | null;
  cutClips: CutClip[];
  stills: Still[];
}

/** What the editor takes of the `results` answer; an empty cut path reads as none. */
export function readResults(r: Results): ResultsView {
  return {
    runId: r.runId,
    cutPath: r.cutPath || null,
    cutRunId: r.cutRunId ?? null,
    needsRecut: r.needsRecut,
    askedSeconds: r.askedSeconds,
    cutClips: r.cutClips.map(({ id, startS, endS, kept, trimmed, marked }) => ({ id, startS, endS, kept, trimmed, marked })),
    stills: r.stills
      .map(({ id, time, path, kept, added }) => ({ id, timeS: time, path, kept, added }))
      .sort((a, b) => a.timeS - b.timeS),
  };
}

// ---------------------------------------------------------------- scenes

/** What the scenes read of the timeline's candidate moments. */
export type Segment = Pick<Timeline["segments"][number], "id" | "transcript">;

export interface Scene {
  key: string;
  id: number;
  startS: number;
  endS: number;
  title: string;
  kept: boolean;
  mine: boolean;
  trimmed: boolean;
}

const TITLE_WORDS = 9;

export function sceneTitle(clip: Pick<CutClip, "id" | "startS" | "marked">, segments: readonly Segment[]): string {
  const at = timecode(clip.startS);
  if (clip.marked) return `Your moment at ${at}`;
  const words = sceneWords(clip, segments);
  if (words.length >= 3) return words.length > TITLE_WORDS ? `${words.slice(0, TITLE_WORDS).join(" ")}…` : words.join(" ");
  return `The moment at ${at}`;
}

export function scenesOf(results: ResultsView, segments: readonly Segment[]): Scene[] {
  // A long recording has hundreds of segments: each scene finds its own by id at once.
  const byId = new Map(segments.map((s) => [s.id, s]));
  const own = (id: number) => {
    const segment = byId.get(id);
    return segment ? [segment] : [];
  };
  return results.cutClips.map((c) => ({
    key: String(c.id),
    id: c.id,
    startS: c.startS,
    endS: c.endS,
    title: sceneTitle(c, own(c.id)),
    kept: c.kept !== false,
    mine: c.marked,
    trimmed: c.trimmed,
  }));
}

/** The words said in a scene, for the caption samples. */
export function sceneWords(scene: Pick<Scene, "id"> | null, segments: readonly Segment[]): string[] {
  const said = scene ? segments.find((s) => s.id === scene.id)?.transcript : null;
  return typeof said === "string" ? said.trim().split(/\s+/).filter(Boolean) : [];
}

const byStart = (a: Scene, b: Scene) => a.startS - b.startS;
export const inHighlight = (scenes: readonly Scene[]) => scenes.filter((s) => s.kept).sort(byStart);
export const setAside = (scenes: readonly Scene[]) => scenes.filter((s) => !s.kept && !s.mine).sort(byStart);
export const totalLength = (scenes: readonly Scene[]) => scenes.reduce((sum, s) => sum + (s.endS - s.startS), 0);

export function selectedScene(chosen: string | undefined, kept: readonly Scene[]): Scene | null {
  return kept.find((s) => s.key === chosen) ?? kept[0] ?? null;
}

/** "Only my moments" is offered once the user added a scene and an engine scene is still in. */
export const onlyMineOffered = (kept: readonly Scene[]) => kept.some((s) => s.mine) && kept.some((s) => !s.mine);

// ---------------------------------------------------------------- trims and adds

export const SHORTEST_S = 1;
export const SHORTEN_FROM_S = 1.5;
const ADD_HALF_S = 2.5;

/** The end a "+1s" or "−1s" press gives, or null when nothing would change. */
export function nudgedEnd(scene: Pick<Scene, "startS" | "endS">, delta: number, videoS: number | null | undefined): number | null {
  const wanted = scene.endS + delta;
  const limit = videoS && videoS > 0 ? videoS : wanted;
  const end = Math.max(scene.startS + SHORTEST_S, Math.min(limit, wanted));
  return Math.abs(end - scene.endS) < 1e-6 ? null : end;
}

export const canShorten = (scene: Pick<Scene, "startS" | "endS">) => scene.endS - scene.startS > SHORTEN_FROM_S;

/** The stretch a click on the whole video adds. */
export function clickStretch(t: number, videoS: number): { startS: number; endS: number } {
  const end = t + ADD_HALF_S;
  return { startS: Math.max(0, t - ADD_HALF_S), endS: videoS > 0 ? Math.min(videoS, end) : end };
}

/** The stretch a drag adds, its end cut at the video's length. */
export function dragStretch(from: number, to: number, videoS: number): { startS: number; endS: number } {
  const lo = Math.max(0, Math.min(from, to));
  const hi = Math.max(from, to);
  return { startS: lo, endS: videoS > 0 ? Math.min(videoS, hi) : hi };
}

export const NOT_LISTENED =
  "Tovu hasn't listened to this video yet. It will when you make the highlight, so the first one takes longer; a video with nobody talking gets no captions.";

/** Whether the video was never listened to: no clips, and no scene with words. */
export const neverListened = (hasClips: boolean, segments: readonly Segment[]) =>
  !hasClips && !segments.some((s) => typeof s.transcript === "string" && s.transcript.trim() !== "");

export const sheetHeading = (totalS: number, scenes: number) => `The whole highlight · ${timecode(totalS)} · ${scenes} scenes`;

/** "{m:ss}", the asked length when known, and how far over it the highlight runs. */
export function lengthLine(totalS: number, askedS: number | null): { text: string; over: boolean } {
  let text = timecode(totalS);
  if (askedS === null || askedS <= 0) return { text, over: false };
  text += ` of ${timecode(askedS)}`;
  const over = totalS - askedS > 0.5;
  if (over) text += `, ${Math.round(totalS - askedS)}s over`;
  return { text, over };
}

// ---------------------------------------------------------------- making

export const BUSY_TITLE = "Tovu is busy. Try again when it finishes.";
export const RECUT_FAILED = "The highlight could not be made. Try again.";

export interface MakeFacts {
  needsRecut: boolean;
  changed: boolean;
  /** The run never wrote a highlight although the project makes one. */
  neverWritten: boolean;
  making: boolean;
  busy: boolean;
  scenes: number;
  totalS: number;
}

export interface MakeButton {
  label: string;
  sub: string | null;
  goes: "make" | "made";
  disabled: boolean;
  title: string | null;
}

const scenesWord = (n: number) => `${n} ${n === 1 ? "scene" : "scenes"}`;

export function makeButton(f: MakeFacts): MakeButton {
  const makes = f.needsRecut || f.changed || f.neverWritten;
  if (!makes && !f.making && f.scenes > 0) return { label: "See Made →", sub: `${timecode(f.totalS)} highlight`, goes: "made", disabled: false, title: null };
  const label = f.making ? "Making the highlight…" : f.scenes ? "Make the highlight" : "No scenes yet";
  return {
    label,
    sub: f.scenes ? `${timecode(f.totalS)} · ${scenesWord(f.scenes)}` : "Add a scene first",
    goes: "make",
    disabled: f.busy || f.making || f.scenes === 0,
    title: f.busy ? BUSY_TITLE : null,
  };
}

/**
 * What a remake's outcome shows: null when it made the highlight, or when it was cancelled
 * or gave way to other work (neither is a failure); else its detail or the standard sentence.
 */
export function recutError(outcome: EngineOutcome | null | undefined): string | null {
  if (outcome?.ok) return null;
  const detail = outcome?.detail ?? null;
  if (detail === "cancelled" || detail === "yielded") return null;
  return detail || RECUT_FAILED;
}

/** Runs a remake: made, or not with the error to show (none for a cancel or a yield). */
export async function remake(recut: () => Promise<EngineOutcome>): Promise<{ made: boolean; error: string | null }> {
  try {
    const outcome = await recut();
    return { made: outcome?.ok === true, error: recutError(outcome) };
  } catch (failure) {
    return { made: false, error: errorText(failure) };
  }
}

export const heading = (scenes: number) => `Highlight, ${scenesWord(scenes)}`;

export function sceneMeta(scene: Scene): string {
  const who = scene.mine ? "Added by you" : "Picked by Tovu";
  return `${timecode(scene.startS)} in the video · ${shortLength(scene.endS - scene.startS)} · ${who}${scene.trimmed ? " · Trimmed" : ""}`;
}

export const setAsideLine = (scene: Scene) => `${timecode(scene.startS)} · ${shortLength(scene.endS - scene.startS)}`;

// ---------------------------------------------------------------- the scene player

export const BEFORE_START_S = 0.3;

export type PlayerMove = { kind: "stay" } | { kind: "seek"; to: number } | { kind: "next"; key: string } | { kind: "wrap"; key: string };

/** Where the player goes at time t while playing the scene. */
export function playerMove(t: number, scene: Scene, kept: readonly Scene[]): PlayerMove {
  if (t >= scene.endS) {
    const at = kept.findIndex((s) => s.key === scene.key);
    const next = kept[at + 1];
    if (next) return { kind: "next", key: next.key };
    return kept[0] ? { kind: "wrap", key: kept[0].key } : { kind: "stay" };
  }
  if (t < scene.startS - BEFORE_START_S) return { kind: "seek", to: scene.startS };
  return { kind: "stay" };
}

/** How full each scene's segment of the progress bar is. */
export function sceneBar(t: number, scene: Scene | null, kept: readonly Scene[]): number[] {
  const at = scene ? kept.findIndex((s) => s.key === scene.key) : -1;
  return kept.map((s, i) => {
    if (i < at) return 1;
    if (i > at || !scene) return 0;
    return Math.max(0, Math.min(1, (t - s.startS) / Math.max(0.1, s.endS - s.startS)));
  });
}

export function playerBadge(scrubAt: number | null, scene: Scene | null, kept: readonly Scene[]): string {
  if (scrubAt !== null) return `Looking at ${timecode(scrubAt)}`;
  if (!scene || !kept.length) return "No scenes yet";
  return `Scene ${kept.findIndex((s) => s.key === scene.key) + 1} of ${kept.length}`;
}

// ---------------------------------------------------------------- stills

export const stillKept = (still: Still) => still.kept !== false;
export const stillsHeading = (stills: readonly Still[]) => `${stills.filter(stillKept).length} of ${stills.length} stills kept`;
export const stillTitle = (still: Still, i: number) => `Still ${i + 1}, at ${timecode(still.timeS)}`;
export const stillLine = (still: Still, i: number, n: number) =>
  `Still ${i + 1} of ${n} · ${timecode(still.timeS)} in the video · ${still.added ? "Swapped in by you" : "Picked by Tovu"}`;
export const STILLS_NOTE = "Every still starts kept. Drop the ones you don't want, or swap one for the next best frame.";

// ---------------------------------------------------------------- before a run

export type Mode = "cut" | "stills";

export interface EmptyFacts {
  mode: Mode;
  running: boolean;
  error: string | null;
  clips: boolean;
}

export interface EmptyView {
  heading: string;
  title: string;
  line: string;
  button: string | null;
}

export function emptyView(f: EmptyFacts): EmptyView {
  const heading = f.mode === "cut" ? "Highlight" : "Stills";
  if (f.running) {
    return {
      heading,
      title: "Tovu is making it now.",
      line: f.mode === "cut" ? "Its scenes will be here in a moment, to change as you like." : "The stills will be here as soon as the highlight is made.",
      button: null,
    };
  }
  const button = f.clips ? "Back to the clips" : "Go to Set up";
  if (f.error) {
    return { heading, title: "It didn't finish.", line: f.error + (f.clips ? " Keep a clip and press Make on the clips to try again." : " Go back to Set up to try again."), button };
  }
  const title = f.mode === "cut" ? "Not made yet." : "The stills come with the highlight.";
  let line = "Set up says what to make. Once it is made, this is where you change it.";
  if (f.clips) {
    line = f.mode === "cut"
      ? "Tovu makes it as soon as the moments are found. Change its scenes here."
      : "Tovu pulls them when it makes the highlight, as soon as the moments are found. Choose which stay here.";
  }
  return { heading, title, line, button };
}
