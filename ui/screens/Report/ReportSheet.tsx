// The problem report sheet, and its host, which opens it for any `tovu:report` event with
// the opener's place or the shell's current one.
import { useEffect, useRef, useState } from "react";
import type { SettingsView } from "../../commands/settings";
import { placeName, sentNote } from "./reportRules";
import { ReportForm } from "./ReportForm";
import { useReport } from "./useReport";

export const REPORT_EVENT = "tovu:report";

/** Asks the report host to open the sheet, from `where` or from the current place. */
export function openReport(where?: string): void {
  window.dispatchEvent(new CustomEvent(REPORT_EVENT, { detail: where ? { where } : {} }));
}

export function ReportHost({ place, settings }: { place: string; settings: SettingsView | null }) {
  const [opening, setOpening] = useState<{ n: number; place: string } | null>(null);
  const current = useRef(place);
  current.current = place;
  useEffect(() => {
    const onReport = (event: Event) => {
      const detail = (event as CustomEvent<{ where?: unknown } | null>).detail;
      const where = detail && typeof detail.where === "string" ? detail.where : null;
      setOpening((old) => old ?? { n: Date.now(), place: placeName(where, current.current) });
    };
    window.addEventListener(REPORT_EVENT, onReport);
    return () => window.removeEventListener(REPORT_EVENT, onReport);
  }, []);
  if (!opening) return null;
  return <ReportSheet key={opening.n} place={opening.place} settings={settings} onClosed={() => setOpening(null)} />;
}

export function ReportSheet({ place, settings, onClosed }: { place: string; settings: SettingsView | null; onClosed: () => void }) {
  const r = useReport(place, settings, onClosed);
  const { closing, pressedOnBackdrop, close, stage, email } = r;
  return (
    <div
      data-sheet="report"
      className={`fixed inset-0 z-50 flex items-center justify-center bg-black/30 transition-opacity duration-200 ${closing ? "opacity-0" : "opacity-100"}`}
      onPointerDown={(e) => (pressedOnBackdrop.current = e.target === e.currentTarget)}
      onPointerUp={(e) => {
        if (pressedOnBackdrop.current && e.target === e.currentTarget) close();
        pressedOnBackdrop.current = false;
      }}
    >
      <div role="dialog" aria-modal="true" aria-label="Report a problem" className="flex max-h-[90vh] w-[32rem] flex-col gap-4 overflow-y-auto rounded-2xl bg-ground p-6 text-ink shadow-xl">
        <p className="font-mono text-xs uppercase tracking-wide text-ink/60">To Tovu · from {place}</p>
        {stage === "sent" ? (
          <>
            <h2 className="font-display text-2xl">Sent. Thank you.</h2>
            <p>{sentNote(email)}</p>
            <div className="flex justify-end">
              <button type="button" onClick={close} className="rounded-full bg-accent px-4 py-2 text-white">
                Done
              </button>
            </div>
          </>
        ) : (
          <ReportForm r={r} place={place} />
        )}
      </div>
    </div>
  );
}
