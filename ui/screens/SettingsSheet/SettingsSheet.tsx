// The settings sheet. It closes on Escape and whenever it is asked to (a navigation
// elsewhere); of its pages the account, brand kit, New projects and Style kit pages are here yet.
import { useEffect, useRef } from "react";
import { useShortcuts, useStore } from "../../core/hooks";
import { Placeholder } from "../Placeholder";
import { AccountPage } from "../../widgets/account/AccountPage";
import { BrandKitEditor } from "../../widgets/brand";
import { useAppStores } from "../appStores";
import { blockAsked } from "./newProjects";
import { NewProjectsPage } from "./NewProjectsPage";
import { StyleKitPage } from "./StyleKitPage";

export function SettingsSheet() {
  const { overlays, settings: settingsStore } = useAppStores();
  const { dismissSignal, settingsPage } = useStore(overlays);
  const settings = useStore(settingsStore);
  const first = useRef(dismissSignal);
  useShortcuts("Settings", [{ key: "escape", does: "closes settings", run: overlays.closeSettings }], true);
  useEffect(() => {
    if (dismissSignal !== first.current) overlays.closeSettings();
  }, [dismissSignal, overlays]);
  return (
    <div role="dialog" aria-modal="true" aria-label="Settings" className="fixed bottom-0 right-0 top-14 w-[28rem] border-l border-line bg-ground font-body text-ink shadow-xl">
      {settingsPage === "account" && settings ? (
        <div className="h-full overflow-y-auto p-6">
          <h2 className="mb-4 font-display text-2xl uppercase">Account</h2>
          <AccountPage settings={settings} onSettings={(view) => settingsStore.set(view)} />
        </div>
      ) : settings && (settingsPage === "new" || settingsPage === "media" || blockAsked(settingsPage)) ? (
        <div className="h-full overflow-y-auto p-6">
          <h2 className="mb-4 font-display text-2xl uppercase">{settingsPage === "media" ? "Style kit" : "New projects"}</h2>
          {settingsPage === "media" ? (
            <StyleKitPage settings={settings} onSettings={(view) => settingsStore.set(view)} openBlock={null} onPage={(page) => overlays.openSettings(page)} />
          ) : (
            <NewProjectsPage settings={settings} onSettings={(view) => settingsStore.set(view)} openBlock={settingsPage} onPage={(page) => overlays.openSettings(page)} />
          )}
        </div>
      ) : settingsPage === "brand" ? (
        <div className="h-full overflow-y-auto p-6">
          <h2 className="mb-4 font-display text-2xl uppercase">Brand kit</h2>
          <BrandKitEditor />
        </div>
      ) : (
        <Placeholder name="Settings" screen="settings" />
      )}
    </div>
  );
}
