// The first thing the window shows: it checks that ffmpeg can run, steps aside as soon as
// it can (or after 2 s when the answer is slow), and explains what to do when it cannot.
import { useEffect, useRef, useState } from "react";
import type { HealthAnswer } from "../../commands/desktop";
import { motionMs } from "../../core/motion";

export const GATE_WAIT_MS = 2000;
export const GATE_FADE_MS = 220;

interface Props {
  health: HealthAnswer | null;
  onDone: () => void;
  onRecheck: () => Promise<void>;
}

export function HealthGate({ health, onDone, onRecheck }: Props) {
  const [waited, setWaited] = useState(false);
  const [continued, setContinued] = useState(false);
  const [checking, setChecking] = useState(false);
  const [closing, setClosing] = useState(false);
  const done = useRef(false);

  useEffect(() => {
    const timer = setTimeout(() => setWaited(true), GATE_WAIT_MS);
    return () => clearTimeout(timer);
  }, []);

  const missing = !closing && health !== null && health.ffmpeg === false && !continued;
  const shouldClose = !missing && (health !== null || continued || waited);

  useEffect(() => {
    if (!shouldClose || closing) return;
    setClosing(true);
  }, [shouldClose, closing]);

  useEffect(() => {
    if (!closing) return;
    const timer = setTimeout(() => {
      if (done.current) return;
      done.current = true;
      onDone();
    }, motionMs(GATE_FADE_MS));
    return () => clearTimeout(timer);
  }, [closing, onDone]);

  const recheck = async () => {
    setChecking(true);
    try {
      await onRecheck();
    } finally {
      setChecking(false);
    }
  };

  const note = health?.ffmpegNote;
  return (
    <div
      data-screen="health-gate"
      className="fixed inset-0 z-50 flex items-center justify-center font-body text-ink transition-opacity"
      style={{ opacity: closing ? 0 : 1, transitionDuration: `${motionMs(GATE_FADE_MS)}ms` }}
    >
      <div className="flex max-w-xl flex-col items-center gap-6 px-8 text-center">
        <div className="font-display text-6xl uppercase tracking-wide text-accent">Tovu</div>
        <p
          data-testid="gate-status"
          className={`font-mono text-xs uppercase tracking-widest text-ink opacity-60 ${missing ? "" : "animate-pulse"}`}
        >
          {missing ? "ffmpeg is missing" : "Checking ffmpeg"}
        </p>
        {missing && (
          <div className="flex flex-col items-center gap-4" role="alert">
            <h1 className="font-display text-3xl uppercase">
              {note ? "Tovu's video engine cannot run on this computer" : "Tovu's video engine is not installed"}
            </h1>
            {note ? (
              <p className="select-text">{note}</p>
            ) : (
              <p>Tovu needs ffmpeg to read and write video. Install it with the line below.</p>
            )}
            {health?.ffmpegHint && (
              <code data-testid="gate-hint" className="select-text rounded-lg bg-line px-4 py-2 font-mono text-sm">
                {health.ffmpegHint}
              </code>
            )}
            <p className="text-sm text-ink opacity-70">Run that line in a terminal, then press Check again.</p>
            <div className="flex gap-3">
              <button
                type="button"
                className="rounded-full bg-accent px-5 py-2 text-white disabled:opacity-60"
                disabled={checking}
                onClick={recheck}
              >
                {checking ? "Checking…" : "Check again"}
              </button>
              <button type="button" className="rounded-full border border-line px-5 py-2" onClick={() => setContinued(true)}>
                Continue anyway
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
