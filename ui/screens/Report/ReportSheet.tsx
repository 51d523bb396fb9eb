// The problem report sheet, and its host, which opens it for any `tovu:report` event with
// the opener's place or the shell's current one.
import { useEffect, useRef, useState } from "react";
import * as account from "../../commands/account";
import * as desktop from "../../commands/desktop";
import type { AboutThisTovu } from "../../commands/desktop";
import type { SettingsView } from "../../commands/settings";
import { errorRing } from "../../core/errorRing";
import { errorText } from "../../core/format";
import { useShortcuts } from "../../core/hooks";
import { motionMs } from "../../core/motion";
import {
  aiWording,
  buildReport,
  canSend,
  detailsLine,
  failureNote,
  isAddress,
  KIND_TEXTS,
  MAX_MESSAGE,
  placeName,
  sentNote,
  whatGoes,
  type ReportKind,
} from "./reportRules";

export const REPORT_EVENT = "tovu:report";
const CLOSING_MS = 200;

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

type Stage = "writing" | "sending" | "sent";

export function ReportSheet({ place, settings, onClosed }: { place: string; settings: SettingsView | null; onClosed: () => void }) {
  const [errors] = useState(() => errorRing.snapshot());
  const [about, setAbout] = useState<AboutThisTovu | null>(null);
  const [kind, setKind] = useState<ReportKind>("problem");
  const [message, setMessage] = useState("");
  const [email, setEmail] = useState("");
  const [include, setInclude] = useState(true);
  const [details, setDetails] = useState(false);
  const [stage, setStage] = useState<Stage>("writing");
  const [failure, setFailure] = useState<string | null>(null);
  const [closing, setClosing] = useState(false);
  const live = useRef(true);
  const pressedOnBackdrop = useRef(false);
  const ai = aiWording(settings);

  useEffect(() => {
    live.current = true;
    void desktop
      .aboutThisTovu()
      .then((answer) => live.current && setAbout(answer))
      .catch(() => undefined);
    if (settings?.aiVia === "pass") {
      void account
        .aiPassStatus()
        .then((status) => {
          const name = typeof status?.name === "string" ? status.name.trim() : "";
          if (live.current && isAddress(name)) setEmail((old) => old || name);
        })
        .catch(() => undefined);
    }
    return () => {
      live.current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const close = () => {
    if (closing || stage === "sending") return;
    setClosing(true);
    setTimeout(onClosed, motionMs(CLOSING_MS));
  };
  useShortcuts("Report a problem", [{ key: "escape", does: "closes the report", whileTyping: true, run: close }], true);

  const ready = canSend(message, email) && stage === "writing";
  const send = async () => {
    if (!ready) return;
    setStage("sending");
    setFailure(null);
    try {
      await account.reportProblem(buildReport({ kind, message, email, place, ai, include, errors }));
      if (live.current) setStage("sent");
    } catch (error) {
      if (!live.current) return;
      setFailure(failureNote(errorText(error)));
      setStage("writing");
    }
  };

  const texts = KIND_TEXTS[kind];
  const goingErrors = kind === "problem" && include ? errors.length : 0;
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
          <>
            <div role="radiogroup" aria-label="What this is" className="flex gap-2">
              {(["problem", "idea"] as const).map((k) => (
                <button
                  key={k}
                  type="button"
                  role="radio"
                  aria-checked={kind === k}
                  onClick={() => setKind(k)}
                  className={`rounded-full border px-3 py-1 text-sm ${kind === k ? "border-accent bg-accent text-white" : "border-line"}`}
                >
                  {KIND_TEXTS[k].option}
                </button>
              ))}
            </div>
            <h2 className="font-display text-2xl">{texts.heading}</h2>
            <label className="flex flex-col gap-1 text-sm">
              <span>{texts.label}</span>
              <textarea
                value={message}
                maxLength={MAX_MESSAGE}
                rows={5}
                placeholder={texts.placeholder}
                onChange={(e) => setMessage(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
                    e.preventDefault();
                    void send();
                  }
                }}
                className="rounded-lg border border-line bg-transparent p-2"
              />
            </label>
            <label className="flex flex-col gap-1 text-sm">
              <span>Your email address, if you'd like a reply</span>
              <input
                type="email"
                value={email}
                placeholder="Your email, if you'd like a reply"
                onChange={(e) => setEmail(e.target.value)}
                className="rounded-lg border border-line bg-transparent p-2"
              />
            </label>
            <p className="text-sm text-ink/70">
              {whatGoes(email, goingErrors)}{" "}
              <button type="button" aria-expanded={details} onClick={() => setDetails(!details)} className="underline">
                {details ? "Hide" : "See it"}
              </button>
            </p>
            {details && (
              <div data-testid="report-details" className="flex flex-col gap-2 rounded-lg border border-line p-3 text-sm">
                <p className="font-mono text-xs">{detailsLine(about, ai, place)}</p>
                {kind === "problem" && errors.length > 0 && (
                  <>
                    <label className="flex items-center gap-2">
                      <input type="checkbox" checked={include} onChange={(e) => setInclude(e.target.checked)} />
                      Include what Tovu last tripped on
                    </label>
                    <ul className="list-disc pl-5 font-mono text-xs">
                      {errors.map((text, i) => (
                        <li key={i}>{text}</li>
                      ))}
                    </ul>
                  </>
                )}
                <p className="text-ink/70">No video, frames, transcript or file names. Kept 180 days.</p>
              </div>
            )}
            {failure && (
              <p role="alert" className="text-sm text-red-600">
                {failure}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <button type="button" onClick={close} disabled={stage === "sending"} className="rounded-full px-4 py-2 disabled:opacity-40">
                Cancel
              </button>
              <button type="button" onClick={() => void send()} disabled={!ready} className="rounded-full bg-accent px-4 py-2 text-white disabled:opacity-40">
                {stage === "sending" ? "Sending…" : "Send"}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
