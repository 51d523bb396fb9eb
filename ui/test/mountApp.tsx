// The application root mounted into the page for a test, with its own stores and run
// controller; `unmount` takes it down again.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { vi } from "vitest";
import { createAppStores, type AppStores } from "../stores/app";
import { RunController } from "../stores/runController";
import { App } from "../screens/App";
import { preloadScreens } from "../core/lazyScreen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface MountedApp {
  container: HTMLDivElement;
  stores: AppStores;
  run: RunController;
  unmount: () => void;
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
