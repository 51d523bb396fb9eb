import { beforeEach, describe, expect, it } from "vitest";
import contract from "../../../contract/tovu.json";
import { createAppStores, type AppStores } from "../../stores/app";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { finishOnboarding } from "./finish";

let fake: FakeBridge;
let stores: AppStores;
beforeEach(() => {
  fake = installFake();
  fake.answer("set_ai_pass", {}).answer("set_api_key", {}).answer("settings", { onboarded: true, fresh: true });
  fake.answer("set_preferences", (args: Record<string, unknown>) => ({ ...args, answered: true }));
  stores = createAppStores();
});

describe("finishing onboarding", () => {
  it.each([
    ["a pass", "tovu_ap_abc", "set_ai_pass", { pass: "tovu_ap_abc" }],
    ["an own key", "sk-ant-xyz", "set_api_key", { key: "sk-ant-xyz" }],
  ])("stores %s, then the preferences with this version as seen", async (_what, key, command, args) => {
    expect(await finishOnboarding(stores, { onboarded: true }, key)).toBeNull();
    expect(fake.calls.map((c) => c.command)).toEqual([command, "set_preferences"]);
    expect(fake.calls[0].args).toEqual(args);
    expect(fake.calls[1].args).toEqual({ onboarded: true, seenVersion: contract.version });
    expect(stores.settings.get()).toMatchObject({ answered: true });
    expect(stores.overlays.get().landing).toBe(false);
  });

  it("a key that is refused does not stop it; preferences that fail read the settings afresh", async () => {
    fake.fail("set_api_key", "That key is not one Tovu can use.").fail("set_preferences", "Tovu couldn't save that.");
    expect(await finishOnboarding(stores, { onboarded: true }, "sk-bad")).toBe("Tovu couldn't save that.");
    expect(fake.calls.map((c) => c.command)).toEqual(["set_api_key", "set_preferences", "settings"]);
    expect(stores.settings.get()).toEqual({ onboarded: true, fresh: true });
  });
});
