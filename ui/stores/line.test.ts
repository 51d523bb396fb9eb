import { describe, expect, it } from "vitest";
import { Line } from "./line";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("a line", () => {
  it("starts each save after the one before has ended, failed or not, on the state the ones before left", async () => {
    const shown: number[] = [];
    const line = new Line<number>((n) => shown.push(n));
    const first = deferred<number>();
    const seen: (number | undefined)[] = [];
    const a = line.save(() => first.promise);
    const b = line.save(async (n) => (seen.push(n), (n ?? 0) + 5));
    const c = line.save(async (n) => (seen.push(n), (n ?? 0) + 5));
    await tick();
    expect(seen).toEqual([]);
    first.reject(new Error("no"));
    await expect(a).rejects.toThrow("no");
    expect([await b, await c]).toEqual([5, 10]);
    expect(seen).toEqual([undefined, 5]);
    expect(shown).toEqual([10]);
    expect(line.get()).toBe(10);
  });

  it("shows a read only when nothing was asked of the line after it, and asks held changes before settling", async () => {
    const line = new Line<string>();
    const read = deferred<string>();
    const reading = line.read(() => read.promise);
    const newest = line.mark();
    let asked = 0;
    const letGo = line.hold(() => void (asked += 1, line.save(async () => "slid")));
    expect(newest()).toBe(true);
    const settled = line.settled();
    expect(asked).toBe(1);
    expect(newest()).toBe(false);
    read.resolve("read");
    await reading;
    expect(line.get()).toBeUndefined();
    await settled;
    expect(line.get()).toBe("slid");
    letGo();
    await line.settled();
    expect(asked).toBe(1);
  });

  it("shows the last answer that went through when the newest ask fails: two saves, the newest refused", async () => {
    const shown: string[] = [];
    const line = new Line<string>((s) => shown.push(s));
    const first = deferred<string>();
    const a = line.save(() => first.promise);
    const b = line.save(async () => {
      throw new Error("refused");
    });
    first.resolve("renamed once");
    await a;
    await expect(b).rejects.toThrow("refused");
    expect(shown).toEqual(["renamed once"]);
    expect(line.get()).toBe("renamed once");
  });

  it("keeps a save's failure, not a read's, until a save asked after it goes through or it is said", async () => {
    const line = new Line<number>();
    await expect(line.save(() => Promise.reject(new Error("no")))).rejects.toThrow("no");
    expect(line.failure.get()).toEqual(new Error("no"));
    await expect(line.read(() => Promise.reject(new Error("unread")))).rejects.toThrow("unread");
    await line.read(async () => 1);
    expect(line.failure.get()).toEqual(new Error("no"));
    await line.save(async () => 2);
    expect(line.failure.get()).toBeNull();
    await expect(line.save(() => Promise.reject(new Error("again")))).rejects.toThrow("again");
    line.said();
    expect(line.failure.get()).toBeNull();
  });

  it("sends work that reads the thing once everything asked before it has settled, beside what is asked after", async () => {
    const line = new Line<number>();
    const saving = deferred<number>();
    const order: string[] = [];
    void line.save(() => saving.promise.then((n) => (order.push("save"), n)));
    const read = line.after(async () => void order.push("make"));
    const later = deferred<number>();
    void line.save(() => (order.push("later save"), later.promise));
    await tick();
    expect(order).toEqual([]);
    saving.resolve(1);
    // The make has gone out though the save asked after it has not answered.
    await read;
    expect(order[0]).toBe("save");
    expect(order).toContain("make");
    later.resolve(2);
  });

  it("holds a change asked to wait for work beside it: the rest of the line goes on, settling waits for it, work asked before it does not", async () => {
    const line = new Line<string>();
    const first = deferred<string>();
    const before = line.save(() => first.promise);
    const ai = deferred<string>();
    // Work beside the line asked before the change that waits for it: it waits only for what came before.
    const beside = line.after(() => ai.promise);
    const held = line.saveAfter(beside, async (s) => `${s}+trim`);
    const other = line.save(async (s) => `${s}+keep`);
    first.resolve("a");
    expect(await other).toBe("a+keep");
    let settled = false;
    void line.settled().then(() => (settled = true));
    await tick();
    expect([line.busy(), settled]).toEqual([true, false]);
    ai.resolve("lines");
    expect([await before, await beside, await held]).toEqual(["a", "lines", "a+keep+trim"]);
    await tick();
    expect([line.busy(), settled]).toEqual([false, true]);
  });
});
