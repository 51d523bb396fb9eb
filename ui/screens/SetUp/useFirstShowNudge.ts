// The first time Set up shows after start, its underlined words nudge for a moment, so the
// user sees that each is a choice.
import { useEffect, useState } from "react";

export const NUDGE_MS = 2400;

let shown = false;

/** True for the nudge's length on the first showing of the screen since start. */
export function useFirstShowNudge(): boolean {
  const [nudging, setNudging] = useState(() => !shown);
  useEffect(() => {
    if (!nudging) return;
    shown = true;
    const timer = setTimeout(() => setNudging(false), NUDGE_MS);
    return () => clearTimeout(timer);
  }, [nudging]);
  return nudging;
}
