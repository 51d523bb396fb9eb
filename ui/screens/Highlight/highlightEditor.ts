// The rules of the highlight editor: the run's scenes and stills as the results give them,
// their titles, trims and adds, the edits with their undo, the look of the whole highlight
// and when it counts as changed, the Make button, and the words each part shows.
// `selectedScenes` is a per-page memory of the scene last chosen in each video, shared with no other screen.
import type { Results, Timeline } from "../../commands/library";
import type { EngineOutcome } from "../../commands/run";
import { errorText, shortLength, timecode } from "../../core/format";
import { ALL_CAPTION_STYLES, SHAPE } from "../../core/contract";
import type { ClipStyle } from "../../stores/clipStyle";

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

/** The scene chosen in each video, kept while the page is up. */
export const selectedScenes = new Map<string, string>();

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

// ---------------------------------------------------------------- edits and their undo

/** The cut commands the edits use (the real ones, or a test's). */
export interface CutCommands {
  addToCut(runId: number, startS: number, endS: number): Promise<number>;
  removeFromCut(id: number): Promise<unknown>;
  restoreToCut(id: number): Promise<unknown>;
  replaceInCut(id: number): Promise<number>;
  trimInCut(id: number, startS: number, endS: number): Promise<unknown>;
  unmarkInCut(id: number): Promise<unknown>;
}

export interface UndoStep {
  label: string;
  run: () => Promise<void>;
}

export interface EditDone {
  /** The undo to record, or null when there is none. */
  undo: UndoStep | null;
  /** The scene to select afterwards, when the edit names one. */
  select?: string;
}

export type Edit =
  | { kind: "remove"; scene: Scene; runId: number | null }
  | { kind: "restore"; scene: Scene }
  | { kind: "trim"; scene: Scene; startS: number; endS: number }
  | { kind: "add"; runId: number; startS: number; endS: number }
  | { kind: "replace"; scene: Scene }
  | { kind: "onlyMine"; scenes: Scene[] };

const nothing = () => undefined;

async function oneByOne(ids: number[], step: (id: number) => Promise<unknown>): Promise<void> {
  for (const id of ids) await step(id);
}

/** Runs one edit; fails as its command fails, and then records nothing. */
export async function runEdit(edit: Edit, c: CutCommands): Promise<EditDone> {
  switch (edit.kind) {
    case "remove": {
      const { scene, runId } = edit;
      if (!scene.mine) {
        await c.removeFromCut(scene.id);
        return { undo: { label: "drop", run: () => c.restoreToCut(scene.id).then(nothing) } };
      }
      await c.unmarkInCut(scene.id);
      // Adding the stretch back gives it a new id; that add records no undo of its own.
      return { undo: runId === null ? null : { label: "remove mark", run: () => c.addToCut(runId, scene.startS, scene.endS).then(nothing) } };
    }
    case "restore":
      await c.restoreToCut(edit.scene.id);
      return { undo: { label: "bring back", run: () => c.removeFromCut(edit.scene.id).then(nothing) }, select: edit.scene.key };
    case "trim": {
      const { scene } = edit;
      await c.trimInCut(scene.id, edit.startS, edit.endS);
      return { undo: { label: "trim", run: () => c.trimInCut(scene.id, scene.startS, scene.endS).then(nothing) } };
    }
    case "add": {
      const id = await c.addToCut(edit.runId, edit.startS, edit.endS);
      return { undo: { label: "mark", run: () => c.unmarkInCut(id).then(nothing) }, select: String(id) };
    }
    case "replace": {
      const replaced = edit.scene.id;
      const id = await c.replaceInCut(replaced);
      return {
        undo: {
          label: "replace",
          run: async () => {
            await c.removeFromCut(id);
            await c.restoreToCut(replaced);
          },
        },
        select: String(id),
      };
    }
    case "onlyMine": {
      const ids = edit.scenes.filter((s) => !s.mine).map((s) => s.id);
      await oneByOne(ids, (id) => c.removeFromCut(id));
      return { undo: { label: "only mine", run: () => oneByOne(ids, (id) => c.restoreToCut(id)) } };
    }
  }
}

// ---------------------------------------------------------------- the look

export interface Look {
  captions: string;
  progressBar: boolean;
  logo: boolean;
  endCard: boolean;
  music: Record<string, unknown> | null;
  shape: string;
  frame: string;
}

export const LOOK_DEFAULTS: Look = { captions: "none", progressBar: false, logo: false, endCard: false, music: null, shape: SHAPE.source, frame: "fit" };

export const CAPTIONS_IN_PICTURE = ["bold", "pop", "plain", "box", "karaoke", "one"];

/** The look a highlight starts from: the defaults, the answers' shape, then their stored look. */
export function startingLook(answers: { cutShape?: unknown; cutLook?: unknown } | null): Look {
  const look: Look = { ...LOOK_DEFAULTS };
  if (typeof answers?.cutShape === "string" && answers.cutShape) look.shape = answers.cutShape;
  const stored = answers?.cutLook;
  if (stored && typeof stored === "object" && !Array.isArray(stored)) {
    const s = stored as Record<string, unknown>;
    if (typeof s.captions === "string") look.captions = s.captions;
    for (const k of ["progressBar", "logo", "endCard"] as const) if (typeof s[k] === "boolean") look[k] = s[k] as boolean;
    if (s.music && typeof s.music === "object") look.music = s.music as Record<string, unknown>;
    if (typeof s.shape === "string") look.shape = s.shape;
    if (typeof s.frame === "string") look.frame = s.frame;
  }
  return look;
}

/** Without a stored look, captions in the picture turn on the clip style's captions. */
export function withPictureCaptions(look: Look, captionsOn: boolean, styleCaptions: unknown): Look {
  if (!captionsOn || look.captions !== "none") return look;
  const captions = typeof styleCaptions === "string" && CAPTIONS_IN_PICTURE.includes(styleCaptions) ? styleCaptions : "bold";
  return { ...look, captions };
}

/** The brand parts of the clip style a made look depends on, as text. */
export function brandSignature(style: Partial<ClipStyle>): string {
  return JSON.stringify([style.captionPlace, style.captionSize, style.highlight, style.logo, style.logoCorner, style.logoSize, style.endCard, style.endText]);
}

const addsAnything = (look: Look) => look.captions !== "none" || look.logo || look.progressBar || look.endCard;

export function lookChanged(look: Look, made: Look, storedKit: string | null | undefined, currentKit: string): boolean {
  if (JSON.stringify(look) !== JSON.stringify(made)) return true;
  return addsAnything(look) && !!storedKit && storedKit !== currentKit;
}

export function lookSummary(look: Look, changed: boolean): string {
  const parts: string[] = [];
  if (look.captions !== "none") parts.push("captions");
  if (look.logo) parts.push("logo");
  if (look.progressBar) parts.push("progress bar");
  if (look.endCard) parts.push("end card");
  if (look.music) parts.push("music");
  const text = parts.length ? parts.join(", ") : "Nothing added yet";
  return changed ? `${text} · not made yet` : text;
}


export function extrasSummary(look: Look, hasLogo: boolean): string {
  const on = [look.progressBar, hasLogo && look.logo, hasLogo && look.endCard].filter(Boolean).length;
  return on ? `${on} on` : "None";
}

export function captionsLabel(captions: string): string {
  if (captions === "none") return "None";
  return ALL_CAPTION_STYLES.find((s) => s.value === captions)?.label ?? captions;
}

/** The Sound tab's summary: the chosen track's title, or the original sound. */
export function soundSummary(music: Look["music"], tracks: readonly { id: string; title: string }[] | null): string {
  const track = music && typeof music.track === "string" ? music.track : null;
  return (track && tracks?.find((t) => t.id === track)?.title) || "Original";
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
  if (!makes && f.scenes > 0) return { label: "See Made →", sub: `${timecode(f.totalS)} highlight`, goes: "made", disabled: false, title: null };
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
