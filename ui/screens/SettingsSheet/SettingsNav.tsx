// The settings sheet's side bar: a button per page with its status and the changed dot.
import { CHANGED_TITLE } from "../../widgets/style/rows";
import { PAGES, pageChanged, pageStatus, pageTitle } from "./sheet";
import type { SettingsSheetState } from "./useSettingsSheet";

export function SettingsNav({ s }: { s: SettingsSheetState }) {
  const { facts, page, goTo, settings } = s;
  return (
    <nav aria-label="Settings pages" className="flex w-52 shrink-0 flex-col gap-0.5 overflow-y-auto border-r border-line p-3">
      <h2 className="mb-3 px-2 font-display text-2xl uppercase">Settings</h2>
      {PAGES.map((p) => {
        const status = pageStatus(p.key, facts);
        return (
          <button
            key={p.key}
            type="button"
            title={pageTitle(p, status)}
            aria-current={p.key === page ? "page" : undefined}
            onClick={() => goTo(p.key)}
            className={`flex items-center gap-2 rounded-lg px-2 py-1.5 text-left ${p.key === page ? "bg-line" : "hover:bg-line/60"}`}
          >
            <span className="min-w-0 flex-1">
              <span className="block text-sm font-medium">{p.short}</span>
              <span className="block truncate text-xs opacity-60">{status}</span>
            </span>
            {pageChanged(p.key, settings) && <span title={CHANGED_TITLE} aria-label={CHANGED_TITLE} className="h-1.5 w-1.5 rounded-full bg-accent" />}
          </button>
        );
      })}
    </nav>
  );
}
