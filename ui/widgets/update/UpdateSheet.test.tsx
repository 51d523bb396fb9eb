// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_VERSION } from "../../core/contract";
import { preloadScreens } from "../../core/lazyScreen";
import { shortcuts } from "../../core/shortcuts";
import { AppStoresContext } from "../../stores/appStores";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { mountApp, settle, type MountedApp } from "../../test/mountApp";
import { UpdatesRow } from "./UpdatesRow";

let fake: FakeBridge;
let app: MountedApp | null = null;
const dialog = (label: string) => document.querySelector(`[role="dialog"][aria-label="${label}"]`);
const button = (name: string, within: ParentNode = document) =>
  Array.from(within.querySelectorAll<HTMLButtonElement>("button")).find((b) => b.textContent?.trim() === name);
const press = async (b: HTMLButtonElement | undefined) => {
  if (!b) throw new Error("no such button");
  await act(async () => b.click());
  await settle();
};
const key = async (k: string) => {
  await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key: k })));
  await settle();
};
const saved = () => fake.calls.filter((c) => c.command === "set_preferences").map((c) => c.args);

// The screens load once, before the tests' own time starts.
beforeAll(preloadScreens, 30000);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  fake.answer("health", { ffmpeg: true }).answer("library", []).answer("watch_state", { folder: null, present: false });
  fake.answer("set_preferences", (a: Record<string, unknown>) => ({ onboarded: true, ...a }));
  fake.answerBuiltin("updater.check", { version: "0.4.0", body: "- Faster saves\n- Calmer screens" });
});

afterEach(() => {
  app?.unmount();
  app = null;
  vi.useRealTimers();
});

describe("updates and what's new at start", () => {
  it("shows the tour first, offers the update once it is closed, and records the version seen", async () => {
    fake.answer("settings", { onboarded: true, seenVersion: "0.3.7" });
    app = await mountApp();
    expect(fake.builtinCalls.filter((c) => c.operation.startsWith("updater."))).toEqual([{ operation: "updater.check", args: { timeout: 10000 } }]);
    expect(dialog(`What's new in ${APP_VERSION}`)).not.toBeNull();
    expect(dialog("Tovu 0.4.0 is ready")).toBeNull();
    expect(document.querySelector("[data-landing]")).toBeNull();

    await press(button("Show me"));
    expect(document.querySelector('[data-testid="whats-new-top"]')?.textContent).toBe(`What's new in ${APP_VERSION} · 1 of 6`);
    await key("Escape");
    expect(dialog(`What's new in ${APP_VERSION}`)).toBeNull();
    expect(saved()).toEqual([{ seenVersion: APP_VERSION }]);

    const sheet = dialog("Tovu 0.4.0 is ready")!;
    expect(Array.from(sheet.querySelectorAll("li")).map((li) => li.textContent)).toEqual(["Faster saves", "Calmer screens"]);
    expect(sheet.querySelector('[data-testid="update-status"]')?.textContent).toBe(`You have ${APP_VERSION}.`);
  });

  it("does not install while any job runs, and says so when the download is refused", async () => {
    fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION });
    app = await mountApp();
    const sheet = () => dialog("Tovu 0.4.0 is ready")!;
    act(() => app!.run.setBusyJob("Preparing the preview"));
    expect(sheet().querySelector('[data-testid="update-status"]')?.textContent).toBe("Finish what Tovu is making to install.");
    expect(button("Install and restart", sheet())?.disabled).toBe(true);
    act(() => app!.run.setBusyJob(null));

    fake.answerBuiltin("updater.download_and_install", () => {
      throw "The update is signed with a key this app does not trust.";
    });
    await press(button("Install and restart", sheet()));
    expect(sheet().querySelector('[data-testid="update-status"]')?.textContent).toBe("That didn't install. Try again, or later from Settings.");
    expect(button("Try again", sheet())).toBeDefined();
    expect(fake.builtinCalls.some((c) => c.operation === "process.restart")).toBe(false);
    await press(button("Later", sheet()));
    expect(document.querySelector('[aria-label="Tovu 0.4.0 is ready"]')).toBeNull();
  });

  it("neither checks nor shows a tour while the user is still onboarding", async () => {
    fake.answer("settings", { onboarded: false });
    app = await mountApp();
    expect(fake.builtinCalls).toEqual([]);
    expect(document.querySelector('[role="dialog"][aria-modal="true"]')).toBeNull();
  });
});

describe("the Updates row", () => {
  it("checks on demand, offers the install, and opens this version's notes", async () => {
    fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION });
    app = await mountApp();
    await press(button("Later"));
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    act(() => root.render(<AppStoresContext.Provider value={app!.stores}><UpdatesRow /></AppStoresContext.Provider>));
    await press(button("Check now", host));
    expect(fake.builtinCalls[fake.builtinCalls.length - 1]).toEqual({ operation: "updater.check", args: {} });
    expect(host.querySelector('[data-testid="updates-note"]')?.textContent).toBe("- Faster saves\n- Calmer screens");
    expect(button("Install 0.4.0", host)).toBeDefined();
    await press(button(`What's new in ${APP_VERSION}`, host));
    expect(dialog(`What's new in ${APP_VERSION}`)).not.toBeNull();
    act(() => root.unmount());
    host.remove();
  });
});
