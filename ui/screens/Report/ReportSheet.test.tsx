// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStores, type AppStores } from "../../stores/app";
import { AppStoresContext } from "../../stores/appStores";
import { installFake, type FakeBridge } from "../../test/fakeBridge";
import { ReportHost } from "./ReportSheet";
import { settingsWith } from "../../test/views";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let fake: FakeBridge;
let container: HTMLDivElement;
let root: Root;
let stores: AppStores;

const text = () => container.textContent ?? "";
const button = (name: string) => Array.from(container.querySelectorAll("button")).find((b) => b.textContent === name) as HTMLButtonElement | undefined;
async function settle() {
  for (let i = 0; i < 4; i++) await act(async () => { await vi.advanceTimersByTimeAsync(50); });
}
function type(element: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value")!.set!;
  act(() => {
    setter.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function open(where?: string, aiVia = "pass") {
  const host = (place: string) => (
    <AppStoresContext.Provider value={stores}>
      <ReportHost place={place} settings={settingsWith({ useApi: true, aiVia })} />
    </AppStoresContext.Provider>
  );
  act(() => root.render(host("library")));
  act(() => stores.overlays.openReport(where));
  // The place it was asked from stays while the sheet is open.
  act(() => root.render(host("made")));
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFake();
  fake.answer("about_this_tovu", { version: "0.3.8", os: "linux", arch: "x86_64" });
  fake.answer("ai_pass_status", { name: "ann@example.org" });
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  stores = createAppStores();
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  stores.run.dispose();
  vi.useRealTimers();
});

describe("the report sheet", () => {
  it("opens when asked, with the opener's place, fills the pass's address and sends the errors of a problem", async () => {
    stores.errors.add("run_pipeline: it stopped");
    fake.answer("report_problem", null);
    await open("Made");
    expect(text()).toContain("To Tovu · from Made");
    expect(text()).toContain("What went wrong?");
    const email = container.querySelector("input[type=email]") as HTMLInputElement;
    expect(email.value).toBe("ann@example.org");
    const message = container.querySelector("textarea")!;
    type(message, "ab");
    expect(button("Send")!.disabled).toBe(true);
    type(message, " abc ");
    expect(button("Send")!.disabled).toBe(false);
    act(() => button("See it")!.click());
    expect(text()).toContain("Tovu 0.3.8 · linux x86_64 · AI Tovu AI · on Made");
    expect(text()).toContain("run_pipeline: it stopped");
    act(() => button("Send")!.click());
    await settle();
    expect(fake.calls.find((c) => c.command === "report_problem")!.args).toEqual({
      kind: "problem",
      message: "abc",
      email: "ann@example.org",
      place: "Made",
      ai: "Tovu AI",
      errors: expect.arrayContaining(["run_pipeline: it stopped"]),
    });
    expect(text()).toContain("Sent. Thank you.");
    expect(text()).toContain("we'll write to ann@example.org.");
    act(() => button("Done")!.click());
    await settle();
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(stores.overlays.get().report).toBeNull();
  });

  it("names the place current when asked, sends an idea without errors, and returns to writing after a failure", async () => {
    stores.errors.add("x: failed");
    fake.fail("report_problem", "Could not reach Tovu.");
    await open(undefined, "key");
    expect(text()).toContain("To Tovu · from Library");
    act(() => (container.querySelector('[role="radio"][aria-checked="false"]') as HTMLButtonElement).click());
    expect(text()).toContain("What would be better?");
    type(container.querySelector("textarea")!, "more colours");
    act(() => button("Send")!.click());
    await settle();
    const sent = fake.calls.find((c) => c.command === "report_problem")!.args;
    expect(sent.errors).toEqual([]);
    expect(sent.kind).toBe("idea");
    expect(text()).toContain("Could not reach Tovu. You can also write to hello@tovu.app.");
    expect(button("Send")!.disabled).toBe(false);
    expect(fake.calls.some((c) => c.command === "ai_pass_status")).toBe(false);
  });
});
