import { beforeEach, describe, expect, it } from "vitest";
import { installFake } from "../test/fakeBridge";
import { createAppStores } from "./app";

beforeEach(() => {
  installFake();
});

describe("a new cut from Made", () => {
  it.each([
    [false, null],
    [true, "Made a 0:40 highlight."],
  ])("with a run going %s, leaves the run's outcome as %s and shows Set up", (running, left) => {
    const stores = createAppStores();
    stores.run.update({ running, result: "Made a 0:40 highlight.", error: "It stopped.", job: { fileHash: "h", sourcePath: "/v.mp4" } as never });
    stores.places.showFace("results");
    stores.places.newCut();
    expect(stores.places.get().face).toBe("setup");
    expect(stores.run.get().result).toBe(left);
    expect(stores.run.get().job === null).toBe(!running);
  });
});
