// The settings sheet: eight pages in a side bar, each change applied at once. While it is
// open everything beside it is inert; it closes on "×", Escape, a press on the backdrop, or
// when the root asks (a navigation elsewhere).
import { PAGES, ALARM } from "./sheet";
import { SettingsNav } from "./SettingsNav";
import { SettingsPageBody } from "./SettingsPageBody";
import { useSettingsSheet } from "./useSettingsSheet";

export function SettingsSheet() {
  const s = useSettingsSheet();
  const { page, closing, setElement, close, content, saveError } = s;
  const info = PAGES.find((p) => p.key === page)!;

  return (
    <div ref={setElement} className={`fixed inset-x-0 bottom-0 top-14 z-[25] transition-opacity duration-300 ${closing ? "opacity-0" : "opacity-100"}`}>
      <div aria-hidden="true" data-testid="settings-backdrop" className="absolute inset-0 bg-black/40" onMouseDown={close} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        className={`absolute inset-y-5 left-1/2 flex w-[min(60rem,calc(100vw-3rem))] -translate-x-1/2 overflow-hidden rounded-2xl border border-line bg-ground font-body text-ink shadow-2xl transition-transform duration-300 ${closing ? "translate-y-4" : ""}`}
      >
        <SettingsNav s={s} />
        <div ref={content} className="min-w-0 flex-1 overflow-y-auto px-8 py-6">
          <div className="mb-4 flex items-start gap-4">
            <div className="flex-1">
              <h2 className="font-display text-3xl uppercase">{info.name}</h2>
              <p className="text-xs opacity-60">Changes apply straight away.</p>
            </div>
            <button type="button" aria-label="Close" title="Close (Esc)" onClick={close} className="rounded-full px-2 text-2xl leading-none opacity-70 hover:opacity-100">
              ×
            </button>
          </div>
          {saveError && (
            <p role="alert" className={`mb-3 text-sm ${ALARM}`}>
              {saveError}
            </p>
          )}
          <SettingsPageBody s={s} />
        </div>
      </div>
    </div>
  );
}
