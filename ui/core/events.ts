// The native events the page hears: engine progress, posting progress, files dropped on the
// window and files opened with Tovu while it runs.
import { listen, type Unlisten } from "./bridge";

export const PROGRESS_EVENT = "tovu://progress";
export const POSTING_EVENT = "tovu://posting";
export const DRAG_ENTER_EVENT = "tovu://drag-enter";
export const DRAG_LEAVE_EVENT = "tovu://drag-leave";
export const DRAG_DROP_EVENT = "tovu://drag-drop";
export const OPENED_FILES_EVENT = "tovu://opened-files";
export const ENGINE_EVENT = "tovu://engine";

/** The job the engine runs now, as the native side tells it whenever it changes. */
export interface EngineJobState {
  running: boolean;
  /** Whether a later job may pre-empt it (a background job always may). */
  yieldable: boolean;
  background: boolean;
  /** The video the job works for (its file hash), when the native side names one. */
  fileHash: string | null;
}

export const ENGINE_IDLE: EngineJobState = { running: false, yieldable: false, background: false, fileHash: null };

/** The engine event's payload, or `engine_job`'s answer, as the page keeps it; null for anything else. */
export function readEngineJob(payload: unknown): EngineJobState | null {
  const p = (payload ?? {}) as Partial<Record<"running" | "yieldable" | "background" | "file_hash", unknown>>;
  if (typeof p.running !== "boolean") return null;
  const fileHash = p.running && typeof p.file_hash === "string" ? p.file_hash : null;
  return { running: p.running, yieldable: p.yieldable === true, background: p.background === true, fileHash };
}

export function listenEngine(handler: (job: EngineJobState) => void): Unlisten {
  return listen<unknown>(ENGINE_EVENT, (payload) => {
    const job = readEngineJob(payload);
    if (job) handler(job);
  });
}

/** One engine progress line as the page receives it. */
export interface ProgressEvent {
  stage: string;
  fraction?: number;
  message?: string;
  [key: string]: unknown;
}

export interface PostingEvent {
  platform: string;
  stage: string;
  fraction: number;
}

export type DropMessage = { kind: "drop"; paths: string[] } | { kind: "over" } | { kind: "leave" };

export interface Moment {
  title: string | null;
  startS: number;
  endS: number;
}

export function listenProgress(handler: (event: ProgressEvent) => void): Unlisten {
  return listen<unknown>(PROGRESS_EVENT, (payload) => {
    if (payload && typeof payload === "object" && typeof (payload as ProgressEvent).stage === "string")
      handler(payload as ProgressEvent);
  });
}

export function listenPosting(handler: (event: PostingEvent) => void): Unlisten {
  return listen<PostingEvent>(POSTING_EVENT, handler);
}

function droppedPaths(payload: unknown): string[] {
  const paths = Array.isArray(payload) ? payload : (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [];
}

export function listenDrops(handler: (message: DropMessage) => void): Unlisten {
  const stops = [
    listen<unknown>(DRAG_DROP_EVENT, (payload) => handler({ kind: "drop", paths: droppedPaths(payload) })),
    listen(DRAG_ENTER_EVENT, () => handler({ kind: "over" })),
    listen(DRAG_LEAVE_EVENT, () => handler({ kind: "leave" })),
  ];
  return () => stops.forEach((stop) => stop());
}

/** Files a later start of Tovu handed to this window ("Open with Tovu", a drop on the launcher). */
export function listenOpenedFiles(handler: (paths: string[]) => void): Unlisten {
  return listen<unknown>(OPENED_FILES_EVENT, (payload) => handler(droppedPaths(payload)));
}

/** Reads an event's `found` or `maybe` list of moments. */
export function readMoments(value: unknown): Moment[] | null {
  if (!Array.isArray(value)) return null;
  const out: Moment[] = [];
  for (const item of value) {
    if (!item || typeof item !== "object") continue;
    const { title, start_s: startS, end_s: endS } = item as Record<string, unknown>;
    if (typeof startS !== "number" || typeof endS !== "number") continue;
    const trimmed = typeof title === "string" ? title.trim() : "";
    out.push({ title: trimmed ? trimmed : null, startS, endS });
  }
  return out;
}
