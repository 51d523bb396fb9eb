// What the page holds of a video that is stored nowhere yet (the highlight's look being shaped,
// a make on its way): kept here by the video, not by the screen that shows it, so a look at
// another tab, face or screen and back finds it as it was, and work that answers late writes
// it to the video it was asked for. Forgotten with the video's project.
import { Store } from "./store";

const keyOf = (kind: string, fileHash: string) => `${kind}:${fileHash}`;

export class VideoDrafts extends Store<Record<string, unknown>> {
  constructor() {
    super({});
  }

  of<T>(kind: string, fileHash: string): T | undefined {
    return this.get()[keyOf(kind, fileHash)] as T | undefined;
  }

  /** Changes one draft of a video from what it holds now; undefined takes it away. */
  change<T>(kind: string, fileHash: string, change: (now: T | undefined) => T | undefined): void {
    const key = keyOf(kind, fileHash);
    const now = this.get()[key] as T | undefined;
    const next = change(now);
    if (Object.is(next, now)) return;
    const all = { ...this.get() };
    if (next === undefined) delete all[key];
    else all[key] = next;
    this.set(all);
  }

  /** Every draft of a video goes (its project was deleted). */
  forget(fileHash: string): void {
    const kept = Object.entries(this.get()).filter(([key]) => !key.endsWith(`:${fileHash}`));
    if (kept.length !== Object.keys(this.get()).length) this.set(Object.fromEntries(kept));
  }
}
