// One widget at a time mounted into the page for a test: rendering, reading and pressing by
// name, and typing into fields. `mountEachTest()` gives every test of a file a fresh root,
// and the widgets render inside fresh app stores (`appStores()`), made at the first render or
// look of a test, so a test can read what a widget asked of them.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach } from "vitest";
import { createAppStores, type AppStores } from "../stores/app";
import { AppStoresContext } from "../stores/appStores";
import { installFake } from "./fakeBridge";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root | null = null;
let stores: AppStores | null = null;

/** The app stores this test's widgets render inside (a test without a bridge gets a silent one). */
export function appStores(): AppStores {
  if (!stores && !window.__TOVU__) installFake();
  stores ??= createAppStores();
  return stores;
}

export function mountEachTest(): void {
  beforeEach(() => {
    container = document.createElement("div");
    document.body.append(container);
    root = createRoot(container);
  });
  afterEach(() => {
    unmount();
    container.remove();
    stores?.run.dispose();
    stores = null;
  });
}

export const page = () => container;
export const text = () => container.textContent ?? "";

/** Renders and lets the promises it starts settle. */
export async function render(element: JSX.Element): Promise<void> {
  root ??= createRoot(container);
  const shared = appStores();
  act(() => root!.render(<AppStoresContext.Provider value={shared}>{element}</AppStoresContext.Provider>));
  await act(async () => {});
}

/** Takes the widget down now (its closing effects run). */
export function unmount(): void {
  if (root) act(() => root!.unmount());
  root = null;
}

const nameOf = (b: HTMLButtonElement) => (b.getAttribute("aria-label") ?? b.textContent ?? "").trim();

/** The button named exactly so, else the first whose name begins with or holds it. */
export function button(name: string, within: ParentNode = container): HTMLButtonElement {
  const all = Array.from(within.querySelectorAll("button"));
  const found = all.find((b) => nameOf(b) === name) ?? all.find((b) => nameOf(b).startsWith(name)) ?? all.find((b) => nameOf(b).includes(name));
  if (!found) throw new Error(`no button named ${name}`);
  return found;
}

export async function press(name: string, within?: ParentNode): Promise<void> {
  await act(async () => button(name, within).click());
}

export const field = (label: string) => container.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;

/** Types a whole value into a field or slider as the user would. */
export function type(label: string, value: string | number): void {
  act(() => {
    const input = field(label);
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export async function blur(label: string): Promise<void> {
  await act(async () => field(label).blur());
}
