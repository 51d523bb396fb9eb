// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { PassStatusStore, STALE_MS } from "./passStatus";

function setUp(answers: (() => Promise<unknown>)[]) {
  let clock = 1000;
  const ask = vi.fn(() => answers.shift()!() as never);
  const store = new PassStatusStore(ask, () => clock);
  return { store, ask, tick: (ms: number) => (clock += ms) };
}

describe("pass status cache", () => {
  it("asks once for many views and again only when stale", async () => {
    const { store, ask, tick } = setUp([() => Promise.resolve({ name: "a@b.c" }), () => Promise.resolve({ name: "x@y.z" })]);
    store.use();
    store.use();
    await store.refresh(STALE_MS);
    expect(ask).toHaveBeenCalledTimes(1);
    tick(STALE_MS - 1);
    await store.refresh(STALE_MS);
    expect(ask).toHaveBeenCalledTimes(1);
    tick(2);
    await store.refresh(STALE_MS);
    expect(store.get().status?.name).toBe("x@y.z");
  });

  it("keeps the old answer when asking fails", async () => {
    const { store, tick } = setUp([() => Promise.resolve({ name: "a@b.c" }), () => Promise.reject(new Error("offline"))]);
    await store.refresh(STALE_MS);
    tick(STALE_MS + 1);
    await store.refresh(STALE_MS);
    expect(store.get().status?.name).toBe("a@b.c");
  });

  it("drops the answer on an account change, counts it and asks again for its views", async () => {
    const { store, ask } = setUp([() => Promise.resolve({ name: "a@b.c" }), () => Promise.resolve({ name: "new@b.c" })]);
    store.use();
    await store.refresh(STALE_MS);
    store.accountChanged();
    expect(store.get()).toMatchObject({ status: null, changes: 1 });
    await store.refresh(STALE_MS);
    expect(ask).toHaveBeenCalledTimes(2);
    expect(store.get().status?.name).toBe("new@b.c");
  });

  it("a fresh answer marked stale stays shown and is asked again at the next look, until one arrives", async () => {
    const { store, ask } = setUp([
      () => Promise.resolve({ name: "a@b.c" }),
      () => Promise.reject(new Error("offline")),
      () => Promise.resolve({ name: "a@b.c", usedUsd: 1 }),
    ]);
    await store.refresh(STALE_MS);
    store.markStale();
    expect(store.get().status?.name).toBe("a@b.c");
    await store.refresh(STALE_MS);
    await store.refresh(STALE_MS);
    expect(ask).toHaveBeenCalledTimes(3);
    expect(store.get().status?.usedUsd).toBe(1);
    await store.refresh(STALE_MS);
    expect(ask).toHaveBeenCalledTimes(3);
  });
});
