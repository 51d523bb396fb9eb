// The posting plans of highlights, which the native side keeps in the work folder (as a
// clip keeps its plan in its clips file) and notes each post in as soon as a platform has
// taken it. Changes go out one at a time, in the order asked.
import * as social from "../commands/social";
import type { PostPlan } from "./postRules";
import { readPlan } from "./postRules";
import { Line } from "./line";
import { Store } from "./store";
import { afterMigrations } from "./storedMigrations";

export interface HighlightPlansState {
  /** The stored plan of each highlight by its run id (the native record, or the change shown until it is stored). */
  plans: Record<number, PostPlan>;
  loaded: boolean;
}

const byRun = (list: social.HighlightPost[]): Record<number, PostPlan> =>
  Object.fromEntries(list.filter((p) => Number.isInteger(p.runId)).map((p) => [p.runId, p.post]));

export class HighlightPlans extends Store<HighlightPlansState> {
  /** Every read and change of the work folder's highlight plans. */
  private line = new Line<social.HighlightPost[]>((list) => this.set({ plans: byRun(list), loaded: true }), "plans");

  /** `ready` is waited for before the first read or change: the page's own older records move in first. */
  constructor(private ready: () => Promise<void> = afterMigrations) {
    super({ plans: {}, loaded: false });
  }

  /** Reads every highlight's plan again; a failed read keeps what is shown. */
  load = (): Promise<void> =>
    this.line
      .read(async () => {
        await this.ready();
        return social.highlightPosts();
      })
      .then(
        () => undefined,
        () => undefined,
      );

  /** The stored plan of a highlight, undefined without one. */
  stored(runId: number): PostPlan | undefined {
    return this.get().plans[runId];
  }

  plan(runId: number, defaults: string[]): PostPlan {
    return readPlan(this.stored(runId), defaults);
  }

  hasPosts = (runId: number): boolean => Object.keys(readPlan(this.stored(runId), []).posted).length > 0;

  /**
   * Changes a highlight's plan from the plan stored now (`change` gets it, or undefined). The
   * plan read goes with the change: the native side writes only what the change touched over
   * the plan it holds by then (a post noted meanwhile stays). It shows at once; a failure is
   * passed on and the plans are read again.
   */
  change(runId: number, change: (stored: PostPlan | undefined) => PostPlan): Promise<void> {
    this.set({ ...this.get(), plans: { ...this.get().plans, [runId]: change(this.stored(runId)) } });
    return this.line
      .save(async () => {
        // Like a read, a change waits for the page's older plans to move in: else their hand-over would write over it.
        await this.ready();
        const fresh = byRun(await social.highlightPosts());
        return social.setHighlightPost(runId, change(fresh[runId]), fresh[runId] ?? {});
      })
      .then(
        () => undefined,
        (failure) => {
          void this.load();
          throw failure;
        },
      );
  }
}
