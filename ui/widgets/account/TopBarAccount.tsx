// The top bar's AI credits button and account menu, with their popovers.
import { useEffect, useRef, useState } from "react";
import * as account from "../../commands/account";
import type { PassStatus } from "../../commands/account";
import type { SettingsView } from "../../commands/settings";
import { errorText } from "../../core/format";
import { useFleeting, useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { accountPart, aiOn } from "../../stores/settings";
import {
  accountLine, creditSums, creditsButtonName, creditsButtonTip, dayMonth, initialOf, renewalDate, showsRing, statePill, videoLine,
} from "./credits";
import { count, PopoverBox, Row, ShareBar, usePopover } from "./Popover";
import { usePicture } from "./pictures";

const viaPass = (settings: SettingsView) => settings.aiVia === "pass";
const FAILURE_MS = 8000;

/** Subscribes to the pass status while `active`; null otherwise. */
export function usePassStatus(active: boolean): PassStatus | null {
  const { passStatus } = useAppStores();
  const { status } = useStore(passStatus);
  useEffect(() => (active ? passStatus.use() : undefined), [active, passStatus]);
  return active ? status : null;
}

/** A number that moves to new values over 600 ms with a cubic ease-out. */
export function useCountTo(target: number): number {
  const [shown, setShown] = useState(target);
  const from = useRef(target);
  useEffect(() => {
    const start = performance.now();
    const origin = from.current;
    let frame = 0;
    const step = (now: number) => {
      const t = Math.min(1, (now - start) / 600);
      const value = Math.round(origin + (target - origin) * (1 - (1 - t) ** 3));
      from.current = value;
      setShown(value);
      if (t < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target]);
  return shown;
}

function Spark() {
  return (
    <svg viewBox="0 0 24 24" className="h-4 w-4" aria-hidden="true">
      <path d="M12 2l2.2 6.6L21 11l-6.8 2.4L12 20l-2.2-6.6L3 11l6.8-2.4z" fill="currentColor" />
    </svg>
  );
}

function Ring({ share, empty }: { share: number; empty: boolean }) {
  const circumference = 2 * Math.PI * 15;
  const alarm = share <= 0.1;
  return (
    <svg viewBox="0 0 36 36" className="absolute inset-0 h-full w-full -rotate-90" aria-hidden="true">
      <circle cx="18" cy="18" r="15" fill="none" strokeWidth="3" className={empty ? "stroke-red-500/40" : "stroke-line"} />
      {!empty && (
        <circle
          cx="18" cy="18" r="15" fill="none" strokeWidth="3" strokeLinecap="round"
          className={alarm ? "stroke-red-500" : "stroke-accent"}
          strokeDasharray={circumference}
          strokeDashoffset={circumference * (1 - share)}
          style={{ transition: "stroke-dashoffset 900ms ease-out" }}
        />
      )}
    </svg>
  );
}

export function CreditsButton({ settings }: { settings: SettingsView }) {
  const on = aiOn(settings);
  const status = usePassStatus(on && viaPass(settings));
  const ringed = on && showsRing(status);
  const sums = status ? creditSums(status) : null;
  const pop = usePopover();
  const { overlays } = useAppStores();
  const name = creditsButtonName(on, status);
  return (
    <div className="relative">
      <button
        ref={pop.anchor}
        type="button"
        data-testid="ai-credits"
        aria-label={name}
        title={creditsButtonTip(on, status)}
        aria-expanded={ringed ? pop.open : undefined}
        onClick={() => (ringed ? pop.toggle() : overlays.openSettings("ai"))}
        className={`relative flex h-9 w-9 items-center justify-center rounded-full ${on ? "text-accent" : "opacity-50"}`}
      >
        {ringed && sums && <Ring share={sums.share} empty={sums.left <= 0} />}
        <Spark />
      </button>
      {pop.open && ringed && status && (
        <PopoverBox label="Tovu AI credits" width={340} closing={pop.closing} box={pop.box}>
          <CreditsMonth status={status} onAccount={() => {
            pop.close();
            overlays.openSettings("account");
          }} />
        </PopoverBox>
      )}
    </div>
  );
}

function CreditsMonth({ status, onAccount }: { status: PassStatus; onAccount: () => void }) {
  const sums = creditSums(status);
  const shown = useCountTo(sums.left);
  const renewal = renewalDate(status.month);
  const trial = status.status === "trial";
  const topped = sums.topup - sums.free;
  return (
    <div data-testid="credits-month">
      <div className="mb-2 flex items-center justify-between">
        <h2 className="font-semibold">Tovu AI</h2>
        <span className="rounded-full border border-line px-2 py-0.5 text-xs">{statePill(status, sums.left)}</span>
      </div>
      {sums.left <= 0 ? (
        <p>
          {trial
            ? "Your free credits are used. Tovu is choosing moments on its own again. Nothing you have made is affected."
            : `Tovu is choosing moments on its own until ${renewal}. Nothing you have made is affected.`}
        </p>
      ) : (
        <p>
          <span className="font-display text-3xl">{count(shown)}</span> {trial ? "free credits left" : "credits left"}
        </p>
      )}
      <ShareBar share={sums.share} />
      {trial ? (
        status.topupExpires ? <Row label="They last until" value={dayMonth(status.topupExpires)} /> : null
      ) : (
        <>
          <Row label="This month's plan" value={`${count(sums.planLeft)} of ${count(sums.allowance)}`} />
          {topped > 0 && <Row label="Topped up" value={count(topped)} />}
          {sums.free > 0 && <Row label="Free credits" value={count(sums.free)} />}
          <Row label="Plan credits come back" value={renewal} />
          <button type="button" onClick={onAccount} className="mt-2 rounded-full border border-line px-3 py-1">
            Account
          </button>
        </>
      )}
      <p className="mt-2 text-xs opacity-70">{videoLine(sums.left)}</p>
    </div>
  );
}

export function Avatar({ name, size }: { name: string; size: number }) {
  const picture = usePicture(name);
  return picture ? (
    <img src={picture} alt="" className="rounded-full object-cover" style={{ width: size, height: size }} />
  ) : (
    <span className="flex items-center justify-center rounded-full bg-accent font-semibold text-ground" style={{ width: size, height: size }}>
      {initialOf(name)}
    </span>
  );
}

function PersonIcon() {
  return (
    <svg viewBox="0 0 24 24" className="h-5 w-5" aria-hidden="true">
      <circle cx="12" cy="8" r="4" fill="none" stroke="currentColor" strokeWidth="2" />
      <path d="M4 21c1.5-4 4.5-6 8-6s6.5 2 8 6" fill="none" stroke="currentColor" strokeWidth="2" />
    </svg>
  );
}

function MenuItem({ label, extra, onPress }: { label: string; extra?: string; onPress: () => void }) {
  return (
    <button type="button" role="menuitem" onClick={onPress} className="flex w-full justify-between rounded-lg px-2 py-1.5 text-left hover:bg-line/50">
      <span>{label}</span>
      {extra && <span className="font-mono text-xs opacity-70">{extra}</span>}
    </button>
  );
}

export function AccountMenu({ settings }: { settings: SettingsView }) {
  const status = usePassStatus(viaPass(settings) || !!settings.passHint);
  const { passStatus, overlays, settings: settingsStore } = useAppStores();
  const pop = usePopover();
  const signedIn = !!status && typeof status.name === "string";
  const name = signedIn ? (status.name as string) : "";
  const go = (action: () => void) => () => {
    pop.close();
    action();
  };
  // A sign-out the system refuses is said under the button, the menu being gone by then.
  const [failure, setFailure] = useFleeting<string>(FAILURE_MS);
  const signOut = async () => {
    pop.close();
    setFailure(null);
    try {
      await settingsStore.send("account", () => account.setAiPass(""), accountPart);
      passStatus.accountChanged();
    } catch (refused) {
      setFailure(errorText(refused));
    }
  };
  return (
    <div className="relative">
      {failure && (
        <p role="alert" className="absolute right-0 top-full z-20 mt-1 w-72 rounded-lg bg-ink px-3 py-1.5 text-xs text-ground shadow-lg">
          {failure}
        </p>
      )}
      <button
        ref={pop.anchor}
        type="button"
        data-testid="account-menu"
        aria-label={signedIn ? `Account: ${name}` : "Account: not signed in"}
        title={signedIn ? name : "Not signed in. Tovu works without an account."}
        aria-expanded={pop.open}
        onClick={pop.toggle}
        className="flex h-9 w-9 items-center justify-center rounded-full"
      >
        {signedIn ? <Avatar name={name} size={28} /> : <PersonIcon />}
      </button>
      {pop.open && (
        <PopoverBox label="Account" width={300} closing={pop.closing} box={pop.box}>
          {signedIn && status ? (
            <>
              <div className="mb-3 flex items-center gap-3">
                <Avatar name={name} size={40} />
                <div className="min-w-0">
                  <p className="truncate font-semibold">{name}</p>
                  <p className="text-xs opacity-70">{accountLine(status)}</p>
                </div>
              </div>
              <div role="menu" aria-label="Account">
                <MenuItem label="Account settings" onPress={go(() => overlays.openSettings("account"))} />
                <MenuItem label="Credits" extra={`${count(creditSums(status).left)} left`} onPress={go(() => overlays.openSettings("account"))} />
                <MenuItem label="Report a problem" onPress={go(() => overlays.openReport())} />
                <MenuItem label="Sign out" onPress={() => void signOut()} />
              </div>
            </>
          ) : (
            <>
              <p className="font-semibold">Not signed in</p>
              <p className="mt-1">Everything in Tovu works without an account.</p>
              <p className="mt-2 text-xs opacity-70">An account is only for Tovu AI, if you'd like Tovu to run the AI for you.</p>
              <button type="button" onClick={go(() => overlays.openSignIn("in"))} className="mt-3 rounded-full bg-accent px-4 py-1.5 text-ground">
                Sign in
              </button>
              <div role="menu" aria-label="Account" className="mt-3 border-t border-line pt-2">
                <MenuItem label="Report a problem" onPress={go(() => overlays.openReport())} />
              </div>
            </>
          )}
        </PopoverBox>
      )}
    </div>
  );
}
