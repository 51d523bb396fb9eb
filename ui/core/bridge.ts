// The page's way to the native side. The window injects window.__TOVU__ before any page
// script runs (see docs/bridge.md); everything in the interface goes through this module.

export type Unlisten = () => void;
export interface NativeEvent<T = unknown> {
  event: string;
  payload: T;
}
export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  /** Files that are videos: given no usable folder, the dialog starts in the user's Videos folder. */
  forVideos?: boolean;
}

/** A failed invoke or builtin rejects with an Error: its message the sentence, its `kind` the kind of failure. */
export interface NativeBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  builtin(operation: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T>(event: string, handler: (e: NativeEvent<T>) => void): Promise<Unlisten>;
  assetUrl(path: string, version?: string | number): string | null;
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
}

declare global {
  interface Window {
    __TOVU__?: NativeBridge;
  }
}

function bridge(): NativeBridge {
  const b = window.__TOVU__;
  if (!b) throw new Error('Tovu is not running in its window.');
  return b;
}

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(command, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export function builtin<T = unknown>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().builtin(operation, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

// Starts listening and returns a stop function at once; stopping before the listener is in
// place still removes it as soon as it is, and no event reaches the handler after a stop.
export function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
  let stopped = false;
  let stop: Unlisten | null = null;
  bridge()
    .listen<T>(event, (e) => {
      if (!stopped) handler(e.payload);
    })
    .then(
      (unlisten) => {
        if (stopped) unlisten();
        else stop = unlisten;
      },
      () => undefined,
    );
  return () => {
    if (stopped) return;
    stopped = true;
    if (stop) stop();
  };
}

export function assetUrl(path: string | null | undefined, version?: string | number): string | null {
  if (!path) return null;
  return bridge().assetUrl(path, version);
}

export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return bridge().openDialog(options);
}
