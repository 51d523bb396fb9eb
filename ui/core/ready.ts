import { invoke } from './bridge';
import { markTheme, resolvedTheme } from './theme';

function settleWithin<T>(promise: Promise<T>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    promise.then(
      () => {
        clearTimeout(timer);
        resolve();
      },
      () => {
        clearTimeout(timer);
        resolve();
      },
    );
  });
}

function twoFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

// Once the window has shown its first frame (two frames, or 100 ms at most).
export function afterFirstFrame(): Promise<void> {
  return settleWithin(twoFrames(), 100);
}

// Once the first screen (already in the document) is laid out with its fonts, or 900 ms
// have passed, asks the native side to show the window. A hidden page lays nothing out by
// itself, so its web fonts would only start loading once the window shows, with the text
// drawn late: the layout is asked for here, which starts them, and `document.fonts.ready`
// then waits for them. Its failure is of no interest: the window is shown after four
// seconds anyway.
export async function announceReady(): Promise<void> {
  document.body.getBoundingClientRect();
  await settleWithin(document.fonts.ready, 900);
  await invoke('window_ready').catch(() => undefined);
}

// The page's start: the first screen already in index.html gets the user's theme, the window
// is asked to show it, and the app is loaded only once that first frame is on screen.
export async function startPage(loadApp: () => Promise<unknown>): Promise<void> {
  markTheme(document.documentElement, resolvedTheme());
  document.documentElement.dataset.mode = 'creator';
  await announceReady();
  await afterFirstFrame();
  await loadApp();
}
