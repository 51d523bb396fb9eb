// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refusal, type FakeBridge } from "../../test/fakeBridge";
import { installWindowFake, mountApp, settle, type MountedApp } from "../../test/mountApp";

let fake: FakeBridge;
let app: MountedApp;
const $ = (selector: string) => document.querySelector<HTMLElement>(selector);
const screen = () => $("[data-screen]")?.getAttribute("data-screen");
const button = (text: string) => Array.from(document.querySelectorAll<HTMLElement>("button")).find((b) => b.textContent?.trim() === text);

beforeEach(async () => {
  vi.useFakeTimers();
  fake = installWindowFake();
  fake.answer("probe_video", (a: { path: string }) => ({ file_hash: `h${a.path.replace(/\D/g, "")}`, path: a.path, name: a.path.split("/").pop(), duration_s: 60 }));
  app = await mountApp();
  await act(async () => { await app.stores.places.openPaths(["/v/1.mp4", "/v/2.mp4"]); });
  await settle();
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("opening an arrangement as one reel", () => {
  it.each([
    ["its identity", "reel_identity"],
    ["its timeline", "timeline"],
  ])("when %s cannot be read, goes to the projects home, which says why, and the arrangement stays in the bar", async (_, command) => {
    fake.answer("reel_identity", "r12");
    fake.answer("reel", null);
    fake.answer("clips", null);
    fake.answer("timeline", { file_hash: "r12", source_file: "", duration_s: 0, run_id: null, segments: [] });
    fake.fail(command, refusal("other", "The work folder is unreadable."));
    expect(screen()).toBe("arrange");
    await act(async () => button("Open this reel")?.click());
    await settle();
    expect(screen()).toBe("projects");
    expect(app.stores.places.get().project).toBeNull();
    expect($('[data-testid="home-error"]')?.textContent).toBe("Tovu couldn't open that. The work folder is unreadable.");
    expect(app.stores.places.get().reelClips).toHaveLength(2);
  });
});
