// The page the settings sheet shows, once the settings have arrived.
import type { ReactNode } from "react";
import { AccountPage } from "../../widgets/account/AccountPage";
import { BrandKitEditor } from "../../widgets/brand";
import { AiPage } from "./AiPage";
import { ComputerPage } from "./ComputerPage";
import { GeneralPage } from "./GeneralPage";
import { NewProjectsPage } from "./NewProjectsPage";
import { PostingPage } from "./PostingPage";
import { ALARM } from "./sheet";
import { StyleKitPage } from "./StyleKitPage";
import type { SettingsSheetState } from "./useSettingsSheet";

export function SettingsPageBody({ s }: { s: SettingsSheetState }) {
  const { arrived, settings, page, onPreferences, setTheme, health, cacheBytes, setCacheBytes, cleared, setCleared, clearing, setClearing, claude, onUseAi, open, connections, openBlock, goTo } = s;
let body: ReactNode = <p role="status">Opening…</p>;
if (arrived && settings) {
  switch (page) {
    case "general":
      body = <GeneralPage settings={settings} onPreferences={onPreferences} onTheme={setTheme} claude={claude} />;
      break;
    case "machine":
      body = <ComputerPage settings={settings} health={health} cacheBytes={cacheBytes} onCacheBytes={setCacheBytes} cleared={cleared} onCleared={setCleared} clearing={clearing} onClearing={setClearing} onPreferences={onPreferences} />;
      break;
    case "ai":
      body = <AiPage settings={settings} onUseAi={onUseAi} />;
      break;
    case "posting":
      body = <PostingPage open={open} connections={connections} />;
      break;
    case "account":
      body = <AccountPage settings={settings} />;
      break;
    case "new":
      body = <NewProjectsPage settings={settings} openBlock={openBlock} onPage={goTo} />;
      break;
    case "media":
      body = <StyleKitPage settings={settings} openBlock={null} onPage={goTo} />;
      break;
    case "brand":
      body = <BrandKitEditor />;
      break;
    default:
      body = null;
  }
} else if (arrived) {
  body = <p className={ALARM}>The settings could not be read.</p>;
}
  return <>{body}</>;
}
