// The settings sheet. Until it is built it only closes: on Escape, and whenever it is
// asked to (a navigation elsewhere).
import { useEffect, useRef } from "react";
import { useShortcuts, useStore } from "../../core/hooks";
import { Placeholder } from "../Placeholder";
import { useAppStores } from "../appStores";

export function SettingsSheet() {
  const { overlays } = useAppStores();
  const { dismissSignal } = useStore(overlays);
  const first = useRef(dismissSignal);
  useShortcuts("Settings", [{ key: "escape", does: "closes settings", run: overlays.closeSettings }], true);
  useEffect(() => {
    if (dismissSignal !== first.current) overlays.closeSettings();
  }, [dismissSignal, overlays]);
  return (
    <div role="dialog" aria-modal="true" aria-label="Settings" className="fixed inset-y-0 right-0 w-[28rem] border-l border-line bg-ground shadow-xl">
      <Placeholder name="Settings" screen="settings" />
    </div>
  );
}
