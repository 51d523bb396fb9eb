// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HealthAnswer } from "../../commands/desktop";
import { healthWith } from "../../test/views";
import { HealthGate } from "./HealthGate";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
let done: number;
let recheckAnswer: HealthAnswer | null;

function render(health: HealthAnswer | null, onRecheck: () => Promise<void> = async () => undefined) {
  act(() => root.render(<HealthGate health={health} onDone={() => done++} onRecheck={onRecheck} />));
}
const text = () => container.textContent ?? "";
const button = (label: string) => Array.from(container.querySelectorAll("button")).find((b) => b.textContent === label)!;
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  done = 0;
  recheckAnswer = null;
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

const missing = healthWith({ ffmpeg: false, ffmpegHint: "sudo apt install ffmpeg", ffmpegNote: null });

describe("HealthGate", () => {
  it("steps aside at once for a good answer, after the fade", () => {
    render(healthWith({ ffmpeg: true }));
    expect(text()).toContain("Checking ffmpeg");
    advance(219);
    expect(done).toBe(0);
    advance(1);
    expect(done).toBe(1);
  });

  it("closes after 2 s without an answer, and a late negative answer does not bring it back", () => {
    render(null);
    advance(1999);
    expect(done).toBe(0);
    advance(1);
    render(missing);
    expect(text()).not.toContain("ffmpeg is missing");
    advance(220);
    expect(done).toBe(1);
  });

  it("a negative answer within 2 s stays until the user continues", () => {
    render(null);
    advance(1000);
    render(missing);
    advance(5000);
    expect(done).toBe(0);
    expect(text()).toContain("ffmpeg is missing");
    expect(text()).toContain("Tovu's video engine is not installed");
    expect(text()).toContain("Tovu needs ffmpeg to read and write video. Install it with the line below.");
    expect(text()).toContain("sudo apt install ffmpeg");
    expect(text()).toContain("Run that line in a terminal, then press Check again.");
    act(() => button("Continue anyway").click());
    advance(220);
    expect(done).toBe(1);
  });

  it("shows the note when the bundled ffmpeg cannot run", () => {
    render({ ...missing, ffmpegNote: "The ffmpeg shipped with this copy of Tovu cannot run on this computer." });
    expect(text()).toContain("Tovu's video engine cannot run on this computer");
    expect(text()).toContain("The ffmpeg shipped with this copy of Tovu cannot run on this computer.");
    expect(text()).not.toContain("Install it with the line below.");
  });

  it("Check again waits for the answer; one that fails leaves no answer, so the gate closes", async () => {
    let finish!: () => void;
    const recheck = () =>
      new Promise<void>((resolve) => {
        finish = () => {
          render(recheckAnswer);
          resolve();
        };
      });
    render(missing, recheck);
    advance(3000);
    act(() => button("Check again").click());
    expect(button("Checking…").disabled).toBe(true);
    recheckAnswer = null;
    await act(async () => finish());
    advance(220);
    expect(done).toBe(1);
  });
});
