// A line's save failure as a screen says it: one kept while the screen was away shows on
// return, and once shown it is said when the screen goes.
import { useEffect, useRef } from "react";
import { useStore } from "../core/hooks";
import type { Line } from "./line";

export function useSaveFailure<S>(line: Line<S>): unknown {
  const failure = useStore(line.failure);
  const shown = useRef<unknown>(null);
  shown.current = failure;
  useEffect(
    () => () => {
      if (shown.current !== null && line.failure.get() === shown.current) line.said();
    },
    [line],
  );
  return failure;
}
