import { describe, expect, it } from "vitest";
import { installFake } from "../test/fakeBridge";
import { openPlatformsOnce } from "./socialConnections";

describe("the platforms that can be connected", () => {
  it("are asked once per page, and asked again after a failure", async () => {
    const fake = installFake();
    fake.fail("open_platforms", "The window is closing.");
    expect(await openPlatformsOnce()).toEqual([]);
    fake.answer("open_platforms", ["tiktok", "linkedin"]);
    const [a, b] = await Promise.all([openPlatformsOnce(), openPlatformsOnce()]);
    expect([a, b]).toEqual([["tiktok", "linkedin"], ["tiktok", "linkedin"]]);
    expect(await openPlatformsOnce()).toEqual(["tiktok", "linkedin"]);
    expect(fake.commands().filter((c) => c === "open_platforms")).toHaveLength(2);
  });
});
