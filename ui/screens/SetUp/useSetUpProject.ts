// What Set up knows of the open project: its video or videos, whether the file is there,
// AI and the pass's credits, and what blocks a start.
import { useStore } from "../../core/hooks";
import { useOpenProject } from "../../stores/useOpenProject";
import { aiOn as aiOnOf } from "../../stores/settings";
import { creditSums } from "../../widgets/account/credits";
import { usePassStatus } from "../../widgets/account/TopBarAccount";
import { BLOCK_MISSING } from "./setUp";
import { startHold } from "../startHolds";

export function useSetUpProject() {
  const { stores, places, timeline, info, fileHash, paths } = useOpenProject();
  const settings = useStore(stores.settings);
  const runState = useStore(stores.run);
  const clipJob = useStore(stores.clipJobs);
  const library = useStore(stores.library);
  const durationS = info?.durationS || timeline?.durationS || 0;
  const entry = library.entries?.find((e) => e.fileHash === fileHash);
  const fileMissing = entry?.present === false;
  const ai = aiOnOf(settings);
  const hasKey = !!settings && (!!settings.hasKey || settings.aiVia === "pass" || settings.aiVia === "key");
  const viaPass = ai && settings?.aiVia === "pass";
  const pass = usePassStatus(viaPass);

  const reason = !paths.length || fileMissing ? BLOCK_MISSING : startHold("setUp", fileHash, stores.run, clipJob).sentence;

  return {
    stores,
    settings,
    info,
    fileHash,
    paths,
    durationS,
    videos: places.reelClips?.length ?? 1,
    fileMissing,
    ai,
    hasKey,
    viaPass,
    creditsLeft: pass ? creditSums(pass).left : null,
    preparingHere: runState.preparing?.fileHash === fileHash,
    reason,
  };
}

export type SetUpProject = ReturnType<typeof useSetUpProject>;
