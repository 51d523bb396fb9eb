// Whether a job of the engine is running: an update neither installs nor restarts then.
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";

export function useJobRunning(): boolean {
  const { run, clipJobs } = useAppStores();
  useStore(run);
  useStore(clipJobs);
  return run.engineBusy() || clipJobs.isRunning();
}
