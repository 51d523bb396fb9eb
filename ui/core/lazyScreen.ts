// Screens that are not on the first view are loaded apart from it, when first shown, so the
// page has less to read before it first paints and less to hold while it idles. A screen asked
// for before its code has arrived shows nothing until it does.
import { createElement, useEffect, useState, type ComponentType, type ReactElement } from "react";

export interface LazyScreen<P> {
  (props: P): ReactElement | null;
  preload: () => Promise<void>;
}

const every: Array<() => Promise<void>> = [];

export function lazyScreen<P extends object>(load: () => Promise<ComponentType<P>>): LazyScreen<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<void> | null = null;
  const preload = () =>
    (pending ??= load().then(
      (screen) => {
        loaded = screen;
      },
      (failure: unknown) => {
        pending = null;
        throw failure;
      },
    ));
  const Screen = (props: P) => {
    const [, arrived] = useState(0);
    useEffect(() => {
      if (!loaded) void preload().then(() => arrived((n) => n + 1), () => undefined);
    }, []);
    return loaded ? createElement(loaded, props) : null;
  };
  Screen.preload = preload;
  every.push(preload);
  return Screen;
}

/** Fetches every screen that loads apart (tests render them at once with it); a failure leaves
 * that screen to try again when shown. */
export function preloadScreens(): Promise<void> {
  return Promise.all(every.map((preload) => preload().catch(() => undefined))).then(() => undefined);
}
