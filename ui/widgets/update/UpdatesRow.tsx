// The Updates row of the settings: the version, a check on demand, the install of what it
// finds, and the ways to what changed.
import { openChangelog } from "../../commands/desktop";
import { APP_VERSION } from "../../core/contract";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { checkNow, installUpdate } from "../../stores/updates";
import { currentRelease } from "../../stores/releaseNotes";
import { rowAction, rowNote } from "./row";
import { useJobRunning } from "./useJobRunning";

export const CHANGELOG_SITE = "tovu.app";

export function UpdatesRow() {
  const { overlays, updates } = useAppStores();
  const state = useStore(updates);
  const blocked = useJobRunning();
  const note = rowNote(state, blocked);
  const action = rowAction(state, blocked);
  const press = () => {
    if (action.press === "check") void checkNow(updates);
    else if (action.press === "install" && state.kind === "found") void installUpdate(state.update, updates);
  };
  return (
    <section aria-label="Updates" data-widget="updates-row" className="flex flex-col gap-2 border-b border-line py-4">
      <div className="flex items-start justify-between gap-4">
        <div>
          <p className="text-xs uppercase tracking-wide opacity-60">Updates</p>
          <p className="font-semibold">Version {APP_VERSION}</p>
          {note && <p data-testid="updates-note" className="mt-1 whitespace-pre-line text-sm opacity-80">{note}</p>}
        </div>
        {action.press ? (
          <button type="button" onClick={press} className="shrink-0 rounded-full border border-line px-4 py-1.5 text-sm">
            {action.label}
          </button>
        ) : (
          <span role="status" className="shrink-0 px-4 py-1.5 text-sm opacity-70">
            {action.label}
          </span>
        )}
      </div>
      <div className="flex gap-4 text-sm">
        {currentRelease() && (
          <button type="button" className="underline" onClick={() => overlays.showLatestWhatsNew()}>
            What's new in {APP_VERSION}
          </button>
        )}
        <button type="button" className="underline" onClick={() => void openChangelog().catch(() => undefined)}>
          Every version, on {CHANGELOG_SITE}
        </button>
      </div>
    </section>
  );
}
