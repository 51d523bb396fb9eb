// Keep of a project: its tabs (clips, the highlight, stills) with a line under each, and the
// screen of the tab shown.
import { stepTransition } from "../../core/motion";
import { HighlightEditor } from "../Highlight/HighlightEditor";
import { Keep } from "../Keep/Keep";
import { ProgressFace } from "./ProgressFace";
import { keepScreen, keepTabs, MAKING, shownTab, tabLine, TAB_NAMES } from "./projectView";
import type { ProjectViewState } from "./useProjectView";

export function KeepFace({ p }: { p: ProjectViewState }) {
  const { facts, keepTab, setKeepTab, here, runningHere, run, fileHash } = p;
  const tabs = keepTabs(facts);
  const tab = shownTab(tabs, keepTab);
  const which = keepScreen(tab, here, runningHere && !run.error);
  const only = tabs.length === 1 ? tabLine(tab, facts) : null;
  return (
    <div data-face="keep">
      {tabs.length > 1 && (
        <div role="tablist" aria-label="What Keep is about" className="flex gap-6 border-b border-line px-10">
          {tabs.map((t) => {
            const line = tabLine(t, facts);
            return (
              <button key={t} type="button" role="tab" data-tab={t} aria-selected={t === tab} onClick={() => stepTransition(() => setKeepTab(t))} className="py-3 text-left">
                <span className="block font-semibold">{TAB_NAMES[t]}</span>
                {line && <span className="block text-xs opacity-70">{line === MAKING ? <Making /> : line}</span>}
              </button>
            );
          })}
        </div>
      )}
      {only && (
        <p data-testid="keep-line" className="px-10 pt-4 text-sm opacity-70">
          {only === MAKING ? <Making /> : only}
        </p>
      )}
      {which === "progress" ? (
        <ProgressFace p={p} />
      ) : which === "clips" ? (
        <Keep face="clips" />
      ) : (
        <HighlightEditor key={`${fileHash}:${which}`} mode={which === "stills" ? "stills" : "cut"} onClips={tabs.includes("clips") ? () => setKeepTab("clips") : undefined} />
      )}
    </div>
  );
}

function Making() {
  return (
    <span aria-label="Making…">
      Making<span className="animate-pulse">…</span>
    </span>
  );
}
