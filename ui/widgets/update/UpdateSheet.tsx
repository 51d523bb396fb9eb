// Offers the update found at start: what is in it, then its download and install with
// progress; the app restarts once it is in. Nothing installs while a job is running.
import { useState } from "react";
import { openChangelog } from "../../commands/desktop";
import type { UpdateFound } from "../../commands/update";
import { APP_VERSION } from "../../core/contract";
import { useShortcuts, useStore } from "../../core/hooks";
import { motionMs } from "../../core/motion";
import { useAppStores } from "../../stores/appStores";
import { installUpdate, progressFraction, releaseLines, updateBusy } from "../../stores/updates";
import { useJobRunning } from "./useJobRunning";

const CLOSING_MS = 200;

export function UpdateSheet({ update, onClose }: { update: UpdateFound; onClose: () => void }) {
  const { updates } = useAppStores();
  const state = useStore(updates);
  const blocked = useJobRunning();
  const [closing, setClosing] = useState(false);
  const busy = updateBusy(state);
  const failed = state.kind === "failed";
  const close = () => {
    if (busy || closing) return;
    setClosing(true);
    setTimeout(onClose, motionMs(CLOSING_MS));
  };
  useShortcuts("Update", [{ key: "escape", does: "leave the update for later", whileTyping: true, run: close }], true);
  const install = async () => {
    if (await installUpdate(update, updates)) onClose();
  };
  const lines = releaseLines(update.body);
  const fraction = progressFraction(state);
  return (
    <div
      className={`fixed inset-0 z-50 flex items-center justify-center bg-black/40 transition-opacity duration-200 ${closing ? "opacity-0" : "opacity-100"}`}
      onMouseDown={(e) => e.target === e.currentTarget && close()}
    >
      <div role="dialog" aria-modal="true" aria-label={`Tovu ${update.version} is ready`} className="flex w-[30rem] flex-col gap-4 rounded-2xl bg-ground p-7 font-body text-ink shadow-xl">
        <p className="text-xs font-semibold uppercase tracking-wide text-accent">Update ready</p>
        <h2 className="font-display text-3xl uppercase">Tovu {update.version} is here</h2>
        {lines.length > 1 ? (
          <ul className="list-disc space-y-1 pl-5 text-sm">
            {lines.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        ) : (
          <p className="text-sm">{lines[0] ?? "A newer version of Tovu is ready to install."}</p>
        )}
        <button type="button" className="self-start text-sm underline" onClick={() => void openChangelog().catch(() => undefined)}>
          See everything that changed
        </button>
        {busy ? (
          <div role="status" className="flex flex-col gap-2">
            <p className="flex justify-between text-sm font-semibold">
              <span>{state.kind === "installing" ? "Installing, then Tovu restarts" : "Downloading"}</span>
              {fraction !== null && <span>{Math.round(fraction * 100)}%</span>}
            </p>
            <span className="h-1.5 overflow-hidden rounded-full bg-line">
              {fraction === null ? (
                <span className="relative block h-full w-full"><span className="absolute inset-y-0 w-1/3 animate-[tovu-sweep_1.2s_ease-in-out_infinite] rounded-full bg-accent motion-reduce:animate-none" /></span>
              ) : (
                <span className="block h-full rounded-full bg-accent transition-all" style={{ width: `${fraction * 100}%` }} />
              )}
            </span>
          </div>
        ) : (
          <>
            <p data-testid="update-status" className={`text-sm ${failed ? "font-semibold text-red-700" : "opacity-70"}`}>
              {failed
                ? "That didn't install. Try again, or later from Settings."
                : blocked
                  ? "Finish what Tovu is making to install."
                  : `You have ${APP_VERSION}.`}
            </p>
            <div className="flex justify-end gap-2">
              <button type="button" onClick={close} className="rounded-full border border-line px-5 py-2">
                Later
              </button>
              <button type="button" disabled={blocked} onClick={() => void install()} className="rounded-full bg-accent px-5 py-2 font-semibold text-ground disabled:opacity-40">
                {failed ? "Try again" : "Install and restart"}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
