import { describe, expect, it } from "vitest";
import { installFake } from "../test/fakeBridge";
import { ConnectionsStore } from "./socialConnections";

describe("the social connections", () => {
  it("ask for the platforms that can be connected once per page, and again after a failure", async () => {
    const fake = installFake();
    const store = new ConnectionsStore();
    fake.fail("open_platforms", "The window is closing.");
    expect(await store.openPlatforms()).toEqual([]);
    fake.answer("open_platforms", ["tiktok", "linkedin"]);
    const [a, b] = await Promise.all([store.openPlatforms(), store.openPlatforms()]);
    expect([a, b]).toEqual([["tiktok", "linkedin"], ["tiktok", "linkedin"]]);
    expect(await store.openPlatforms()).toEqual(["tiktok", "linkedin"]);
    expect(fake.commands().filter((c) => c === "open_platforms")).toHaveLength(2);
  });

  it("ask again after an empty answer (the server could not be reached) until a list comes", async () => {
    const fake = installFake();
    const store = new ConnectionsStore();
    fake.answer("open_platforms", []);
    expect(await store.openPlatforms()).toEqual([]);
    expect(await store.openPlatforms()).toEqual([]);
    fake.answer("open_platforms", ["youtube"]);
    expect(await store.openPlatforms()).toEqual(["youtube"]);
    expect(await store.openPlatforms()).toEqual(["youtube"]);
    expect(fake.commands().filter((c) => c === "open_platforms")).toHaveLength(3);
  });

  it("read the list again after a change, one reading at a time and the latest shown; a failure gives none", async () => {
    const fake = installFake();
    const store = new ConnectionsStore();
    const answers: ((value: unknown) => void)[] = [];
    fake.answer("social_connections", () => new Promise((resolve) => answers.push(resolve)));
    const first = store.load();
    const second = store.load();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(answers).toHaveLength(1);
    answers[0]([]);
    await first;
    expect(store.get()).toEqual([]);
    answers[1]([{ platform: "youtube" }]);
    await second;
    expect(store.get()).toEqual([{ platform: "youtube" }]);
    fake.fail("social_connections", "The window is closing.");
    await store.load();
    expect(store.get()).toEqual([]);
  });
});
