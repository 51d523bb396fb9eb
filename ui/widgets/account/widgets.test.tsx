// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFake, refusal, type FakeBridge } from "../../test/fakeBridge";
import { appStores, button, field, mountEachTest, press, render, text, type } from "../../test/widget";
import { AccountPage } from "./AccountPage";
import { AccountPictures, PICTURES_KEY } from "../../stores/accountPictures";
import { encodePicture } from "./pictures";
import { SignInForm } from "./SignInForm";
import { AccountMenu, CreditsButton } from "./TopBarAccount";
import { settingsWith } from "../../test/views";

mountEachTest();

let fake: FakeBridge;
const flush = () => act(async () => {});
const PLAN = {
  name: "ann@example.com",
  status: "active",
  plan: "monthly",
  month: "2026-12",
  allowance_usd: 20,
  used_usd: 12.34,
  topup_usd: 5,
  topup_used_usd: 0,
  history: [{ month: "2026-11", used_usd: 20 }],
};

beforeEach(() => {
  fake = installFake();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe("top bar", () => {
  it("a signed-out menu offers sign-in, which opens the account page, and a problem report", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    await render(<AccountMenu settings={settingsWith({ aiVia: "none" })} />);
    expect(fake.commands()).not.toContain("ai_pass_status");
    await press("Account: not signed in");
    expect(text()).toContain("Everything in Tovu works without an account.");
    await press("Sign in");
    expect(appStores().overlays.get()).toMatchObject({ settingsOpen: true, settingsPage: "account", signInFace: "in" });
    act(() => void vi.advanceTimersByTime(200));
    await press("Account: not signed in");
    await press("Report a problem");
    expect(appStores().overlays.get().report).toEqual({ n: 1, where: null });
  });

  it("a signed-in menu shows the account and signs out with an empty pass", async () => {
    fake.answer("ai_pass_status", PLAN).answer("set_ai_pass", { ai_via: "none" });
    await render(<AccountMenu settings={settingsWith({ aiVia: "pass", useApi: true })} />);
    await flush();
    expect(button("Account: ann@example.com").textContent).toBe("A");
    await press("Account: ann@example.com");
    expect(text()).toContain("Tovu AI");
    expect(text()).toContain("1,266 left");
    await press("Sign out");
    expect(fake.calls.find((c) => c.command === "set_ai_pass")?.args).toEqual({ pass: "" });
    expect(appStores().settings.get()).toEqual({ aiVia: "none" });
    expect(appStores().passStatus.get().changes).toBe(1);
  });

  it("a sign-out the system refuses says why in the bar, and the account stays signed in", async () => {
    fake.answer("ai_pass_status", PLAN).fail("set_ai_pass", refusal("store_failed", "The keyring did not answer."));
    await render(<AccountMenu settings={settingsWith({ aiVia: "pass", useApi: true })} />);
    await flush();
    await press("Account: ann@example.com");
    await press("Sign out");
    await flush();
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("The keyring did not answer.");
    expect(button("Account: ann@example.com")).toBeTruthy();
    expect(appStores().passStatus.get().changes).toBe(0);
  });

  it("the credits button opens the month of a plan", async () => {
    fake.answer("ai_pass_status", PLAN);
    await render(<CreditsButton settings={settingsWith({ aiVia: "pass", useApi: true })} />);
    await flush();
    await press("Tovu AI: 1,266 credits left");
    expect(text()).toContain("This month's plan");
    expect(text()).toContain("766 of 2,000");
    expect(text()).toContain("Plan credits come back1 January");
  });
});

describe("sign-in form", () => {
  it("sends the address, keeps only the digits of a pasted code and signs in with them", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    let endWait: (value: unknown) => void = () => undefined;
    fake.answer("subscribe_ai", () => new Promise((resolve) => (endWait = resolve)));
    fake.answer("signin_code", { ai_via: "pass" });
    await render(<SignInForm />);
    type("Email address", "ann@example");
    expect(button("Email me a sign-in code").disabled).toBe(true);
    type("Email address", " ann@example.com ");
    await press("Email me a sign-in code");
    expect(fake.calls.find((c) => c.command === "subscribe_ai")?.args).toEqual({ signIn: true, email: "ann@example.com" });
    expect(text()).toContain("We sent a code to ann@example.com. It can take a minute.");
    type("The six-digit code", "1 2 3 4 5 6");
    await flush();
    expect(fake.calls.find((c) => c.command === "signin_code")?.args).toEqual({ code: "123456" });
    expect(text()).toContain("That's it.");
    expect(appStores().settings.get()).toBeNull();
    await act(async () => vi.advanceTimersByTime(680));
    expect(appStores().settings.get()).toEqual({ aiVia: "pass" });
    endWait({});
  });

  it("a sign-in that ends after a clip style was saved takes only the account's part of its answer", async () => {
    fake.answer("settings", { clip_style: { caption_size: "m" }, ai_via: "none" });
    await appStores().settings.reread();
    let endWait: () => void = () => undefined;
    fake.answer("subscribe_ai", () => new Promise((resolve) => (endWait = () => resolve({ clip_style: { caption_size: "m" }, ai_via: "pass" }))));
    fake.answer("set_clip_style", (a: { style: object }) => ({ clip_style: a.style, ai_via: "none" }));
    await render(<SignInForm />);
    type("Email address", "ann@example.com");
    await press("Email me a sign-in code");
    await act(async () => void (await appStores().clipStyle.changeClipStyle({ captionSize: "xl" })));
    await act(async () => endWait());
    expect(appStores().settings.get()).toMatchObject({ aiVia: "pass", clipStyle: { captionSize: "xl" } });
  });

  it("a refused code shows why and empties the boxes; a cancelled wait says nothing", async () => {
    let refuse: (reason: unknown) => void = () => undefined;
    fake.answer("subscribe_ai", () => new Promise((_, reject) => (refuse = reject)));
    fake.fail("signin_code", "That code isn't right.");
    fake.answer("cancel_connect", null);
    await render(<SignInForm />);
    type("Email address", "ann@example.com");
    await press("Email me a sign-in code");
    type("The six-digit code", "654321");
    await flush();
    expect(text()).toContain("That code isn't right.");
    expect(field("The six-digit code").value).toBe("");
    await press("Start again");
    expect(fake.commands()).toContain("cancel_connect");
    await act(async () => refuse(refusal("cancelled", "Cancelled. Sign in again whenever you want Tovu AI on.")));
    expect(text()).not.toContain("Cancelled");
    expect(field("Email address")).not.toBeNull();
  });

  it("a failed wait that was not cancelled is shown above the form", async () => {
    fake.fail("subscribe_ai", "Tovu AI can't be reached.");
    await render(<SignInForm />);
    type("Email address", "ann@example.com");
    await press("Email me a sign-in code");
    await flush();
    expect(text()).toContain("Tovu AI can't be reached.");
  });
});

describe("account page", () => {
  it("shows the plan's credits and month by month use", async () => {
    fake.answer("ai_pass_status", PLAN);
    await render(<AccountPage settings={settingsWith({ aiVia: "pass", useApi: true })} />);
    await flush();
    expect(text()).toContain("Plan, this month766 of 2,000");
    expect(text()).toContain("Topped up500");
    expect(text()).toContain("November2,000 · used up");
    expect(text()).toContain("Tovu AI turns off here. Your plan carries on.");
  });

  it("deleting shows a failure and allows another try, whose answer the settings take", async () => {
    fake.answer("ai_pass_status", { ...PLAN, status: "trial", plan: undefined });
    fake.fail("delete_ai_account", "Tovu AI can't be reached.");
    await render(<AccountPage settings={settingsWith({ aiVia: "pass", useApi: true })} />);
    await flush();
    await press("Delete…");
    expect(text()).toContain("They aren't given again.");
    expect(text()).not.toContain("The plan is cancelled now");
    await press("Delete account", document.querySelector('[role="alertdialog"]')!);
    expect(text()).toContain("Tovu AI can't be reached.");
    fake.answer("delete_ai_account", { ai_via: "none" });
    await press("Delete account", document.querySelector('[role="alertdialog"]')!);
    expect(appStores().settings.get()).toEqual({ aiVia: "none" });
  });
});

describe("account pictures", () => {
  it("keeps a PNG unless its data address is too long, then a JPEG", () => {
    const small = encodePicture((kind) => `data:${kind};base64,AAAA`);
    expect(small.startsWith("data:image/png")).toBe(true);
    const big = encodePicture((kind, quality) => (kind === "image/png" ? "data:image/png;base64," + "A".repeat(120_001) : `data:${kind};q=${quality}`));
    expect(big).toBe("data:image/jpeg;q=0.86");
  });

  it("files pictures by the trimmed, lower-case name and ignores what is not a picture", () => {
    const pictures = new AccountPictures();
    pictures.keep(" Ann@Example.com ", "data:image/png;base64,AA");
    expect(pictures.of("ann@example.com")).toBe("data:image/png;base64,AA");
    expect(new AccountPictures().of("ANN@example.com")).toBe("data:image/png;base64,AA");
    localStorage.setItem(PICTURES_KEY, JSON.stringify({ "ann@example.com": "javascript:alert(1)" }));
    expect(new AccountPictures().of("ann@example.com")).toBeNull();
  });
});
