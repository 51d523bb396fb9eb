// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { shortcuts } from "../../core/shortcuts";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { mountApp, settle, type MountedApp } from "../../test/mountApp";

let fake: FakeBridge;
let app: MountedApp;
let settings: Record<string, unknown>;

const sheet = () => app.container.querySelector<HTMLElement>('[role="dialog"][aria-label="Settings"]');
const sheetText = () => sheet()?.textContent ?? "";
const buttonIn = (name: string, root: ParentNode | null = sheet()) =>
  Array.from(root?.querySelectorAll("button") ?? []).find((b) => (b.getAttribute("aria-label") ?? b.textContent ?? "").trim().startsWith(name)) as HTMLButtonElement;
const press = async (name: string) => {
  await act(async () => buttonIn(name).click());
  await settle();
};
const open = async (page: string | null = null) => {
  act(() => app.stores.overlays.openSettings(page));
  await settle();
};

beforeEach(async () => {
  vi.useFakeTimers();
  localStorage.clear();
  fake = installFake();
  settings = { onboarded: true, use_api: false, has_key: false, ai_via: "", output_dir: "/home/ann/Videos/Tovu", work_dir: "/home/ann/.cache/tovu" };
  fake.answer("health", { ffmpeg: true });
  fake.answer("settings", () => settings);
  fake.answer("library", []);
  fake.answer("watch_state", { folder: null, present: false });
  fake.answer("cache_size", 0);
  fake.answer("social_connections", []);
  fake.answer("open_platforms", ["tiktok"]);
  fake.answer("mcp_setup", { server: null, claudeDesktop: false, claudeDesktopState: "absent", claudeCodeCommand: null });
  fake.answer("set_preferences", (a: Record<string, unknown>) => ({ ...settings, use_api: a.useApi ?? settings.use_api }));
  app = await mountApp();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  app.unmount();
  vi.useRealTimers();
});

describe("opening and closing", () => {
  it("shows Opening… until the settings arrive, and makes the rest of the window inert while open", async () => {
    let release!: () => void;
    fake.answer("settings", () => new Promise((r) => (release = () => r(settings))));
    act(() => app.stores.overlays.openSettings("machine"));
    expect(sheetText()).toContain("Opening…");
    const shell = app.container.querySelector("main") as HTMLElement;
    expect(shell.hasAttribute("inert")).toBe(true);
    expect(app.container.querySelector("header")?.closest("[inert]")).toBeNull();
    await act(async () => release());
    await settle();
    expect(sheetText()).toContain("This computer");
    expect(sheetText()).toContain("Temporary files");

    await act(async () => shortcuts.dispatch(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(sheet()).not.toBeNull();
    await act(async () => { await vi.advanceTimersByTimeAsync(320); });
    expect(sheet()).toBeNull();
    expect(shell.hasAttribute("inert")).toBe(false);
  });

  it("a press on the backdrop closes it; the account and AI pages switch an open sheet", async () => {
    await open("general");
    act(() => app.stores.overlays.openSettings("ai"));
    await settle();
    expect(sheet()?.querySelector('[aria-current="page"]')?.textContent).toBe("AIOff");
    await act(async () => app.container.querySelector<HTMLElement>('[data-testid="settings-backdrop"]')!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    await act(async () => { await vi.advanceTimersByTimeAsync(320); });
    expect(sheet()).toBeNull();
  });
});

describe("the side bar", () => {
  it("says what new projects usually make as soon as it is chosen, Auto when Tovu decides", async () => {
    await open("new");
    const status = () => sheet()?.querySelector<HTMLElement>('nav button[title^="New projects"]')?.title;
    expect(status()).toBe("New projects · Auto");
    await press("A highlight");
    expect(status()).toBe("New projects · A highlight");
    await press("Both");
    expect(status()).toBe("New projects · Both");
    await press("Let Tovu decide");
    expect(status()).toBe("New projects · Auto");
  });
});

describe("saving", () => {
  it("turning Use AI on with nothing to use opens the sign-in and saves once a pass arrives", async () => {
    await open("ai");
    await press("Use AI");
    expect(fake.commands()).not.toContain("set_preferences");
    expect(sheetText()).toContain("You don't need an account to use Tovu.");
    fake.answer("ai_pass_status", { name: "ann@example.com", status: "trial", allowance_usd: 0, topup_usd: 1 });
    settings = { ...settings, has_key: true, ai_via: "pass", pass_hint: "…a1a1" };
    await act(async () => { await app.stores.settings.load(); });
    await settle();
    expect(fake.calls.filter((c) => c.command === "set_preferences").map((c) => c.args)).toEqual([{ useApi: true }]);
  });

  it("a refused preference shows at the top of the page", async () => {
    fake.fail("set_preferences", "The settings file could not be written.");
    await open("machine");
    await press("Use the graphics card");
    expect(sheet()?.querySelector('[role="alert"]')?.textContent).toBe("That didn't save. The settings file could not be written.");
  });

  it("a preference refused after the sheet was closed is said when it opens again, once", async () => {
    let refuse!: (failure: unknown) => void;
    fake.answer("set_preferences", () => new Promise((_, reject) => (refuse = reject)));
    await open("machine");
    await press("Use the graphics card");
    act(() => app.stores.overlays.closeSettings());
    await settle();
    expect(sheet()).toBeNull();
    await act(async () => refuse("The settings file could not be written."));
    await settle();
    await open("machine");
    const alerts = () => Array.from(sheet()!.querySelectorAll('[role="alert"]')).map((a) => a.textContent);
    expect(alerts()).toEqual(["That didn't save. The settings file could not be written."]);
    act(() => app.stores.overlays.closeSettings());
    await settle();
    await open("machine");
    expect(alerts()).toEqual([]);
  });

  const inRow = (title: string, name: string) => buttonIn(name, Array.from(sheet()!.querySelectorAll("div")).find((d) => d.textContent?.startsWith(title)) ?? null);
  const lastIn = (group: string) => Array.from(sheet()!.querySelectorAll<HTMLButtonElement>(`[role="group"][aria-label="${group}"] button`)).pop()!;
  it.each<[string, string, string, () => HTMLButtonElement | Promise<HTMLButtonElement>]>([
    ["a key", "ai", "set_stock_key", async () => {
      const input = sheet()!.querySelector<HTMLInputElement>('input[aria-label="Stock footage"]')!;
      await act(async () => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "px-123");
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      return buttonIn("Save");
    }],
    ["a look of the brand kit", "brand", "set_clip_style", () => lastIn("Caption size")],
    ["a clip row of New projects", "new", "set_clip_style", () => lastIn("Clip length")],
    ["a sign-out", "account", "set_ai_pass", () => buttonIn("Sign out")],
    ["an output folder", "general", "set_preferences", () => inRow("Where things are saved", "Change")],
    ["a watched folder", "general", "set_watch_folder", () => inRow("Watch a folder", "Choose")],
  ])("%s refused after the user left its page is said at the top of the sheet at once", async (_, page, command, control) => {
    // Signed in, for the account page's Sign out.
    if (page === "account") settings = { ...settings, ai_via: "pass", has_key: true, pass_hint: "…a1a1" };
    fake.answer("ai_pass_status", { name: "ann@example.com", status: "trial", allowance_usd: 1, used_usd: 0, topup_usd: 0 });
    fake.dialogAnswer = "/mnt/slow";
    let refuse!: (failure: unknown) => void;
    fake.answer(command, () => new Promise((_, reject) => (refuse = reject)));
    await open(page);
    const pressed = await control();
    await act(async () => pressed.click());
    await settle();
    expect(fake.commands()).toContain(command);
    await act(async () => buttonIn("Computer", sheet()!.querySelector('nav[aria-label="Settings pages"]')).click());
    await settle();
    await act(async () => refuse("The drive did not answer."));
    await settle();
    expect(Array.from(sheet()!.querySelectorAll('[role="alert"]')).map((a) => a.textContent)).toEqual(["That didn't save. The drive did not answer."]);
  });

  it("a size that could not be measured leaves the temporary files' note empty", async () => {
    fake.fail("cache_size", "The work folder could not be read.");
    await open("machine");
    expect(sheetText()).not.toContain("Measuring…");
    expect(sheetText()).not.toContain("The work folder could not be read.");
  });

  it("a refused output folder is said once, under the folder kept", async () => {
    fake.fail("set_preferences", "Tovu can't write in that folder.");
    fake.dialogAnswer = "/mnt/locked";
    await open("general");
    const row = () => Array.from(sheet()!.querySelectorAll("div")).find((d) => d.textContent?.startsWith("Where things are saved"))!;
    await act(async () => buttonIn("Change", row()).click());
    await settle();
    expect(sheetText().split("Tovu can't write in that folder.")).toHaveLength(2);
    expect(row().textContent).toContain("/home/ann/Videos/Tovu");
    expect(row().textContent).toContain("Tovu can't write in that folder.");
  });

  it("a watched folder gone from the home drive says so and is chosen again from its row", async () => {
    fake.answer("watch_state", { folder: "/home/ann/Videos/In", present: false, gone: true });
    await act(async () => void (await app.stores.watch.read()));
    await open("general");
    const row = () => Array.from(sheet()!.querySelectorAll("div")).find((d) => d.textContent?.startsWith("Watch a folder"))!;
    expect(row().textContent).toContain("This folder isn't there any more: it was renamed, moved or deleted. Choose it again to go on watching.");
    expect(row().textContent).not.toContain("Not connected right now");
    fake.dialogAnswer = "/home/ann/Videos/In again";
    fake.answer("set_watch_folder", (a: { folder: string }) => ({ folder: a.folder, present: true }));
    await act(async () => buttonIn("Choose again", row()).click());
    await settle();
    expect(fake.calls.find((c) => c.command === "set_watch_folder")?.args).toEqual({ folder: "/home/ann/Videos/In again" });
    expect(row().textContent).toContain("Watching for new videos.");
    expect(buttonIn("Change", row())).toBeDefined();
  });

  it("Clear is off at nothing to clear; a clear says what it freed and measures again", async () => {
    await open("machine");
    expect(buttonIn("Clear").disabled).toBe(true);
    fake.answer("cache_size", 5e6);
    await act(async () => app.stores.overlays.closeSettings());
    await open("machine");
    fake.answer("clear_cache", 5e6);
    fake.answer("cache_size", 0);
    await press("Clear");
    expect(sheetText()).toContain("Freed 5 MB.");
    expect(buttonIn("Clear").disabled).toBe(true);
  });
});

describe("Claude's Connect answered after the user went to another page", () => {
  it.each([
    { outcome: "fails", answer: (_: () => void, fail: (e: Error) => void) => fail(new Error("Couldn't add Tovu to Claude's settings.")), said: "Couldn't add Tovu to Claude's settings." },
    { outcome: "succeeds", answer: (done: () => void) => done(), said: "Added. Quit Claude fully and open it again to use Tovu there." },
  ])("$outcome: the General page says so on return, and offers no second Connect meanwhile", async ({ answer, said }) => {
    fake.answer("mcp_setup", { server: { command: "tovu" }, claudeDesktop: true, claudeDesktopState: "absent", claudeCodeCommand: null });
    let done!: () => void;
    let fail!: (e: Error) => void;
    fake.answer("connect_claude_desktop", () => new Promise<null>((resolve, reject) => ((done = () => resolve(null)), (fail = reject))));
    await open("general");
    await press("Connect");
    await press("Computer");
    expect(sheetText()).toContain("Temporary files");
    await press("General");
    expect(buttonIn("Connect").disabled).toBe(true);
    await act(async () => answer(done, fail));
    await settle();
    expect(sheetText()).toContain(said);
    expect(fake.calls.filter((c) => c.command === "connect_claude_desktop")).toHaveLength(1);
  });
});

describe("Clear while other work goes on", () => {
  const BUSY = "Tovu is working on something. Try again when it has finished.";
  const tell = (engine: Record<string, unknown>) => act(async () => fake.emit("tovu://engine", engine));

  it("is held while any engine job runs, a background one too, saying Tovu is busy", async () => {
    fake.answer("cache_size", 5e6);
    fake.answer("clear_cache", () => { throw new Error("never asked"); });
    await open("machine");
    expect(buttonIn("Clear").disabled).toBe(false);
    for (const engine of [{ running: true, file_hash: "h1" }, { running: true, background: true, file_hash: "h1" }, { running: true, yieldable: true, file_hash: "h2" }]) {
      await tell(engine);
      await settle();
      expect(buttonIn("Clear").disabled).toBe(true);
      expect(buttonIn("Clear").title).toBe("Tovu is busy");
      await tell({ running: false });
      await settle();
      expect(buttonIn("Clear").disabled).toBe(false);
    }
    expect(fake.calls.some((c) => c.command === "clear_cache")).toBe(false);
  });

  it("a clear on its way when the user comes back from another page is still on its way, and lands there", async () => {
    fake.answer("cache_size", 5e6);
    let done!: () => void;
    fake.answer("clear_cache", () => new Promise<number>((resolve) => (done = () => resolve(5e6))));
    await open("machine");
    await press("Clear");
    await press("General");
    await press("Computer");
    expect(buttonIn("Clearing…").disabled).toBe(true);
    fake.answer("cache_size", 0);
    await act(async () => done());
    await settle();
    expect(sheetText()).toContain("Freed 5 MB.");
    expect(fake.calls.filter((c) => c.command === "clear_cache")).toHaveLength(1);
  });

  it("a clear refused as busy, the job starting as it was pressed, says so until the job ends", async () => {
    fake.answer("cache_size", 5e6);
    fake.answer("clear_cache", () => { throw refusal("busy", BUSY); });
    await open("machine");
    await press("Clear");
    expect(sheetText()).toContain(BUSY);
    await tell({ running: true, background: true, file_hash: "h1" });
    await settle();
    expect(sheetText()).toContain(BUSY);
    await tell({ running: false });
    await settle();
    expect(sheetText()).not.toContain(BUSY);
    expect(sheetText()).toContain("Temporary files5 MB");
  });
});

describe("answers of one kind of settings", () => {
  const typeKey = async () => {
    const input = sheet()!.querySelector<HTMLInputElement>('input[placeholder="Paste your Pixabay or Pexels key"]')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "px-123");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await press("Save");
  };
  // The held answer was written before the clip style changed: it holds the old one.
  it.each([
    { name: "a preference from New projects", page: "new", command: "set_preferences", ask: () => press("No stills") },
    { name: "a stock key from the AI page", page: "ai", command: "set_stock_key", ask: typeKey },
  ])("never put back an older clip style: $name", async ({ page, command, ask }) => {
    settings = { ...settings, clip_style: { caption_size: "m" } };
    await act(async () => void (await app.stores.settings.reread()));
    await open(page);
    let release!: () => void;
    const before = { ...settings, has_stock_key: true };
    fake.answer(command, () => new Promise((r) => (release = () => r(before))));
    await ask();
    fake.answer("set_clip_style", (a: { style: object }) => ({ ...settings, clip_style: a.style }));
    await act(async () => void (await app.stores.clipStyle.changeClipStyle({ captionSize: "xl" })));
    await act(async () => release());
    await settle();
    expect(app.stores.settings.get()?.clipStyle).toMatchObject({ captionSize: "xl" });
    await act(async () => void (await app.stores.clipStyle.changeClipStyle({ hook: false })));
    expect(fake.calls.filter((c) => c.command === "set_clip_style").pop()?.args.style).toMatchObject({ caption_size: "xl", hook: false });
  });
});
