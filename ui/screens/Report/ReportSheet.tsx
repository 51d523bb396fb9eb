// The problem report sheet, and its host, which opens it when the overlays store is asked
// for a report, with the opener's place or the shell's current one at that moment.
import { useRef } from "react";
import type { SettingsView } from "../../commands/settings";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { placeName, sentNote } from "./reportRules";
import { ReportForm } from "./ReportForm";
import { useReport } from "./useReport";

export function ReportHost({ place, settings }: { place: string; settings: SettingsView | null }) {
  const { overlays } = useAppStores();
  const { report } = useStore(overlays);
  // The place is the one the report was asked from, kept while the sheet is open.
  const opened = useRef<{ n: number; place: string } | null>(null);
  if (!report) opened.current = null;
  else if (opened.current?.n !== report.n) opened.current = { n: report.n, place: placeName(report.where, place) };
  if (!report || !opened.current) return null;
  return <ReportSheet key={report.n} place={opened.current.place} settings={settings} onClosed={overlays.closeReport} />;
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
