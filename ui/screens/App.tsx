// The application root: the health gate, then onboarding while the user has not finished
// it, then the shell showing the screen of the current place. The state every screen
// shares lives in the stores it is given, not here.
import { useEffect, useState } from "react";
import { useStore } from "../core/hooks";
import { lazyScreen } from "../core/lazyScreen";
import type { AppStores } from "../stores/app";
import { afterGate, closeWhatsNew, startApp } from "../stores/app";
import { placeOf } from "../stores/places";
import { aiOn } from "../stores/settings";
import { AppStoresContext, useAppStores } from "../stores/appStores";
import { HealthGate } from "./HealthGate/HealthGate";
import { ReturnLanding } from "./Onboarding/Landing";
import { Onboarding } from "./Onboarding/Onboarding";
import { PLACES } from "./places";
import { ReportHost } from "./Report/ReportSheet";
import { navigation } from "./Shell/navigation";
import { Shell } from "./Shell/Shell";
import { projectHeader } from "./Shell/steps";

// Sheets opened later load apart from the first view.
const SettingsSheet = lazyScreen(() => import("./SettingsSheet/SettingsSheet").then((m) => m.SettingsSheet));
const UpdateSheet = lazyScreen(() => import("../widgets/update/UpdateSheet").then((m) => m.UpdateSheet));
const WhatsNew = lazyScreen(() => import("../widgets/update/WhatsNew").then((m) => m.WhatsNew));

function ShellWithPlace() {
  const stores = useAppStores();
  const places = useStore(stores.places);
  const settings = useStore(stores.settings);
  useStore(stores.answers);
  const run = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  useStore(stores.library);
  const { settingsOpen, landing, whatsNew, update } = useStore(stores.overlays);
  const posting = useStore(stores.posting);
  useStore(stores.highlightPlans);
  const place = placeOf(places);
  const listedName = places.project ? stores.library.nameOf(places.project.fileHash) : undefined;
  return (
    <>
      <Shell
        place={place}
        project={projectHeader({ places, settings, run, clipJob, listedName, highlightPosted: stores.highlightPlans.hasPosts, answers: stores.answers })}
        run={run}
        settingsOpen={settingsOpen}
        ai={settings ? aiOn(settings) : null}
        settings={settings}
        hasClips={!places.project && (places.reelClips?.length ?? 0) > 1}
        posting={posting}
        onClearPostingNotice={stores.posting.clearNotice}
        {...navigation(stores)}
      >
        {PLACES[place]()}
      </Shell>
      {settingsOpen && <SettingsSheet />}
      {whatsNew && <WhatsNew release={whatsNew} onClose={() => closeWhatsNew(stores)} />}
      {update && !whatsNew && <UpdateSheet update={update} onClose={stores.overlays.closeUpdate} />}
      {landing && !whatsNew && !places.project && !settingsOpen && <ReturnLanding onGone={() => stores.overlays.landedOnTile()} />}
      <ReportHost place={place} settings={settings} />
    </>
  );
}

export function App({ stores }: { stores: AppStores }) {
  const [gateOpen, setGateOpen] = useState(true);
  const health = useStore(stores.health);
  const settings = useStore(stores.settings);
  useStore(stores.answers);
  useEffect(() => startApp(stores), [stores]);
  useEffect(() => (gateOpen ? undefined : afterGate(stores)), [gateOpen, stores]);

  if (gateOpen) return <HealthGate health={health} onDone={() => setGateOpen(false)} onRecheck={stores.health.check} />;
  return (
    <AppStoresContext.Provider value={stores}>
      {settings && settings.onboarded === false ? <Onboarding /> : <ShellWithPlace />}
    </AppStoresContext.Provider>
  );
}
