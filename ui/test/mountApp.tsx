// The application root mounted into the page for a test, with its own stores and run
// controller; `unmount` takes it down again.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { vi } from "vitest";
import { createAppStores, type AppStores } from "../stores/app";
import { RunController } from "../stores/runController";
import { App } from "../screens/App";
import { preloadScreens } from "../core/lazyScreen";
import { APP_VERSION } from "../core/contract";
import { installFake, type FakeBridge } from "./fakeBridge";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface MountedApp {
  container: HTMLDivElement;
  stores: AppStores;
  run: RunController;
  unmount: () => void;
}

/**
 * A fresh fake bridge with what the window answers an onboarded user on an empty home (its
 * health, settings, library and watched folder) and the calls an opening makes on the side.
 */
export function installWindowFake(): FakeBridge {
  localStorage.clear();
  const fake = installFake();
  fake.answer("health", { ffmpeg: true });
  fake.answer("settings", { onboarded: true, seenVersion: APP_VERSION });
  fake.answer("library", []);
  fake.answer("watch_state", { folder: null, present: false });
  fake.answer("restore_recents", null);
  fake.answer("media", null);
  return fake;
}

/** Lets fake timers and the promises they release run for a little while. */
export async function settle() {
  for (let i = 0; i < 4; i++) await act(async () => { await vi.advanceTimersByTimeAsync(100); });
}

export async function mountApp(): Promise<MountedApp> {
  await preloadScreens();
  const run = new RunController();
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  const stores = createAppStores({ run });
  act(() => root.render(<App stores={stores} />));
  await settle();
  return {
    container,
    stores,
    run,
    unmount: () => {
      act(() => root.unmount());
      container.remove();
      run.dispose();
    },
  };
}
