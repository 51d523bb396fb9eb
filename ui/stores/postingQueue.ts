// The page's posting queue: posts go out one at a time in the order asked, their progress
// is followed, and each row and target keeps its outcome for the screens. A post is noted on
// its clip or highlight by the posting command itself; the queue reads the plans again after
// it. Also the default targets and tags, which every screen showing them follows.
import { STORED } from "../core/storageKeys";
import * as libraryCommands from "../commands/library";
import * as social from "../commands/social";
import { CUT_NAMES } from "../commands/stored";
import type { PostMark, PostResult } from "../commands/social";
import { listenPosting } from "../core/events";
import { errorText } from "../core/format";
import { readJson, readText, writeJson, writeText } from "../core/storage";
import type { ClipsStores } from "./clips";
import type { HighlightPlans } from "./highlightPlans";
import type { Lines } from "./line";
import {
  inTableOrder,
  noticeText,
  readPlan,
  readTargets,
  rowOf,
  shortName,
  type FinishedTask,
  type PostPlan,
  type PostSubject,
} from "./postRules";
import { Store } from "./store";

const TARGETS_KEY = STORED.postTargets.key;
const TAGS_KEY = STORED.postTags.key;

export type PlanChange = (plan: PostPlan) => PostPlan;

// --- the queue ---

export interface Outcome {
  progress: number | null;
  queued: boolean;
  said: string | null;
  failed: boolean;
  url: string | null;
  sent: boolean;
  /**
   * The platform took the post in this page's life: it is not offered again unasked, though
   * no page came back or its note on the plan couldn't be written or read yet.
   */
  posted: boolean;
  /** Its post is being deleted: it is asked of the platform once. */
  deleting: boolean;
}

export const NO_OUTCOME: Outcome = { progress: null, queued: false, said: null, failed: false, url: null, sent: false, posted: false, deleting: false };

export interface PostTask {
  id: number;
  target: PostSubject;
  row: string;
  platform: string;
  sourcePath: string;
  name: string;
  path: string;
  words: string;
  title: string;
  coverS: number | null;
  state: "waiting" | "posting";
  fraction: number | null;
  processing: boolean;
}

export interface PostingNotice {
  text: string;
  failed: boolean;
  fileHash: string;
  sourcePath: string;
}

export interface PostingState {
  tasks: PostTask[];
  outcomes: Record<string, Record<string, Outcome>>;
  notice: PostingNotice | null;
  /** Where new clips post, in table order. */
  targets: string[];
  /** The tags offered on every caption. */
  tags: string;
}

export interface EnqueueRequest {
  target: PostSubject;
  sourcePath: string;
  name: string;
  path: string;
  title: string;
  coverS: number | null;
  items: { platform: string; words: string }[];
}

export const TIKTOK_COPIED = "In your TikTok inbox, with the caption copied to paste there.";
export const TIKTOK_NOT_COPIED = "In your TikTok inbox. The caption couldn't be copied, so add it there by hand.";
const NOTICE_MS = 8000;
const FAILED_NOTICE_MS = 16000;

const copyToClipboard = (text: string): Promise<void> => navigator.clipboard.writeText(text);

export class PostingQueue extends Store<PostingState> {
  private nextId = 1;
  private working = false;
  private finished: FinishedTask[] = [];
  private last: { fileHash: string; sourcePath: string } | null = null;
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  private handed: { fileHash: string; row: string } | null = null;

  constructor(
    private copy: (text: string) => Promise<void> = copyToClipboard,
    private plans: { clips: ClipsStores; highlights: HighlightPlans },
    /** The made file of what a post is of, as stored when the post starts (null: the one it was queued with). */
    private madeFile: (target: PostSubject) => Promise<string | null> = async () => null,
    /**
     * Reads the connections again after a post failed: a platform that signed Tovu out, or a
     * sign-in found gone, then shows as not connected instead of offering a post that must fail.
     */
    private rereadConnections: () => void = () => undefined,
  ) {
    super({ tasks: [], outcomes: {}, notice: null, targets: readTargets(readJson(TARGETS_KEY)), tags: readText(TAGS_KEY) ?? "" });
  }

  /** Stores the targets in table order; those not open yet are kept but not offered. */
  setDefaultTargets(keys: string[]): void {
    const stored = inTableOrder(keys);
    writeJson(TARGETS_KEY, stored);
    this.update({ targets: readTargets(stored) });
  }

  setTags(tags: string): void {
    writeText(TAGS_KEY, tags);
    this.update({ tags });
  }

  /** A plan change made on the plan as stored (a new plan with the default targets when none is). */
  onStoredPlan = (change: PlanChange) => (stored: unknown): PostPlan => change(readPlan(stored, this.get().targets));

  outcome(row: string, key: string): Outcome {
    return this.get().outcomes[row]?.[key] ?? NO_OUTCOME;
  }

  /** Changes what one row and target shows, for what the screens do outside the queue. */
  tell(row: string, key: string, patch: Partial<Outcome>): void {
    this.setOutcome(row, key, patch);
  }

  private setOutcome(row: string, key: string, patch: Partial<Outcome>): void {
    const { outcomes } = this.get();
    const rowOutcomes = { ...(outcomes[row] ?? {}), [key]: { ...(outcomes[row]?.[key] ?? NO_OUTCOME), ...patch } };
    this.update({ outcomes: { ...outcomes, [row]: rowOutcomes } });
  }

  private setTask(id: number, patch: Partial<PostTask>): void {
    this.update({ tasks: this.get().tasks.map((t) => (t.id === id ? { ...t, ...patch } : t)) });
  }

  handRow(fileHash: string, row: string): void {
    this.handed = { fileHash, row };
  }

  /** The row Post opens on: one handed over for the video, else the one the user was on (`kept`), else one being posted. */
  takeRow(fileHash: string, kept?: string): string | undefined {
    const handed = this.handed;
    if (handed?.fileHash === fileHash) {
      this.handed = null;
      return handed.row;
    }
    if (kept) return kept;
    const mine = this.get().tasks.filter((t) => t.target.fileHash === fileHash);
    return (mine.find((t) => t.state === "posting") ?? mine[0])?.row;
  }

  clearNotice = (): void => {
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.noticeTimer = null;
    if (this.get().notice) this.update({ notice: null });
  };

  enqueue(request: EnqueueRequest): void {
    const row = rowOf(request.target);
    const taken = new Set(this.get().tasks.filter((t) => t.row === row).map((t) => t.platform));
    const items = request.items.filter((item) => !taken.has(item.platform));
    if (items.length === 0) return;
    this.clearNotice();
    for (const item of items) this.setOutcome(row, item.platform, { ...NO_OUTCOME, queued: true });
    const tasks = items.map(
      (item): PostTask => ({
        id: this.nextId++,
        target: request.target,
        row,
        platform: item.platform,
        sourcePath: request.sourcePath,
        name: request.name,
        path: request.path,
        words: item.words,
        title: request.title,
        coverS: request.coverS,
        state: "waiting",
        fraction: null,
        processing: false,
      }),
    );
    this.update({ tasks: [...this.get().tasks, ...tasks] });
    void this.work();
  }

  /** Sends the waiting tasks one at a time; a second start while it runs does nothing. */
  async work(): Promise<void> {
    if (this.working) return;
    this.working = true;
    try {
      for (;;) {
        const task = this.get().tasks.find((t) => t.state === "waiting");
        if (!task) break;
        await this.post(task);
      }
      this.closeWithNotice();
    } finally {
      this.working = false;
    }
  }

  private closeWithNotice(): void {
    if (this.finished.length === 0 || !this.last) return;
    const failed = this.finished.some((d) => d.result === "failed");
    const notice: PostingNotice = { text: noticeText(this.finished), failed, ...this.last };
    this.finished = [];
    this.update({ notice });
    if (this.noticeTimer) clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(this.clearNotice, failed ? FAILED_NOTICE_MS : NOTICE_MS);
  }

  private async post(queued: PostTask): Promise<void> {
    let task = queued;
    const { row, platform } = task;
    this.setTask(task.id, { state: "posting", fraction: 0 });
    this.setOutcome(row, platform, { progress: 0 });
    const stop = listenPosting((event) => {
      if (event.platform !== platform) return;
      const processing = event.stage === "processing";
      this.setTask(task.id, { fraction: event.fraction, processing });
      this.setOutcome(row, platform, {
        progress: event.fraction,
        said: processing ? `Uploaded. ${shortName(platform)} is getting it ready…` : null,
      });
    });
    let result: FinishedTask = { platform, result: "failed", stillProcessing: false };
    try {
      // The made file as stored now: a rename of its project or highlight since it was queued moved it.
      const path = (await this.madeFile(task.target).catch(() => null)) || task.path;
      task = { ...task, path };
      if (platform === "tiktok") {
        let copied = true;
        try {
          await this.copy(task.words);
        } catch {
          copied = false;
        }
        const reply = await social.postToTikTok(task.path);
        const note = reply?.note || null;
        this.setOutcome(row, platform, { sent: true, said: note ?? (copied ? TIKTOK_COPIED : TIKTOK_NOT_COPIED) });
        result = { platform, result: "sent", stillProcessing: reply?.stillProcessing === true };
      } else {
        const mark = await this.planned(task.target);
        let reply: PostResult;
        try {
          reply = await this.send(task, mark);
        } finally {
          void this.reread(task.target);
        }
        result = { platform, result: "posted", stillProcessing: false };
        this.setOutcome(row, platform, { posted: true, url: reply?.url || null, said: reply?.note || null });
      }
    } catch (failure) {
      this.setOutcome(row, platform, { said: errorText(failure), failed: true });
      this.rereadConnections();
    } finally {
      stop();
      this.setOutcome(row, platform, { progress: null, queued: false });
      this.update({ tasks: this.get().tasks.filter((t) => t.id !== task.id) });
      this.finished.push(result);
      this.last = { fileHash: task.target.fileHash, sourcePath: task.sourcePath };
    }
  }

  /**
   * The mark of what a post is of, once the plan it is noted in is stored (a plan the row
   * showed with the default targets is kept as shown).
   */
  private async planned(target: PostSubject): Promise<PostMark> {
    const keep = this.onStoredPlan((plan) => plan);
    if (target.kind === "cut") {
      const { highlights } = this.plans;
      if (highlights.stored(target.runId) === undefined) await highlights.change(target.runId, keep).catch(() => undefined);
      return { fileHash: target.fileHash, runId: target.runId };
    }
    const clips = this.plans.clips.of(target.fileHash);
    if (!clips.find(target)?.post) await clips.changePlan(target, keep).catch(() => undefined);
    const at = clips.current(target);
    return { fileHash: target.fileHash, startS: at.startS, endS: at.endS };
  }

  /** The plans again, with the post the command noted. */
  private reread(target: PostSubject): Promise<unknown> {
    if (target.kind === "cut") return this.plans.highlights.load();
    return this.plans.clips.of(target.fileHash).load().catch(() => undefined);
  }

  private send(task: PostTask, mark: PostMark): Promise<PostResult> {
    const { path, words } = task;
    switch (task.platform) {
      case "shorts":
        return social.postToYouTube(path, words, this.get().tags, task.title, mark);
      case "reels":
        return social.postToInstagram(path, words, task.coverS === null ? null : Math.round(task.coverS * 1000), mark);
      case "facebook":
        return social.postToFacebook(path, words, mark);
      case "linkedin":
        return social.postToLinkedIn(path, words, task.title, mark);
      default:
        return Promise.reject(new Error(`Tovu can't post to ${shortName(task.platform)} yet.`));
    }
  }
}

/**
 * The made file of what a post is of, as stored once the renames asked before it are written
 * (a project's rename moves its folder, a highlight's its file): the clip's saved file, or the
 * highlight's. Null when it has none.
 */
export async function madeFileOf(
  target: PostSubject,
  { clips, lines, places }: { clips: ClipsStores; lines: Lines<unknown>; places: { renamed: (fileHash: string) => Promise<void> } },
): Promise<string | null> {
  await places.renamed(target.fileHash);
  if (target.kind === "cut") {
    const made = await lines.after([CUT_NAMES], () => libraryCommands.cuts());
    return made.find((c) => c.runId === target.runId)?.cutPath ?? null;
  }
  const store = clips.of(target.fileHash);
  const view = await store.load();
  return store.find(target, view?.clips ?? [])?.saved?.path ?? null;
}
