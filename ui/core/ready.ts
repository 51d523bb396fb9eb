import { invoke } from './bridge';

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

// A hidden page draws no frames, so waiting for them there only delays showing it; one turn
// of the event loop lets the first screen's render finish instead.
function afterRender(): Promise<void> {
  if (document.visibilityState === 'hidden') return new Promise((resolve) => setTimeout(resolve, 0));
  return settleWithin(twoFrames(), 100);
}

// Once the first screen is rendered (fonts ready or 900 ms, then two frames or 100 ms when
// the window is already visible), asks the native side to show the window. Its failure is of
// no interest: the window is shown after four seconds anyway.
export async function announceReady(): Promise<void> {
  await settleWithin(document.fonts.ready, 900);
  await afterRender();
  await invoke('window_ready').catch(() => undefined);
}
