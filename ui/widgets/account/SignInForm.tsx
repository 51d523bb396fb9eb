// Signing in with an e-mailed code: the address, then the six-digit code (or the e-mail's
// link opened on this computer, which ends the waiting sign-in by itself).
import { useEffect, useRef, useState } from "react";
import * as account from "../../commands/account";
import { failureKind } from "../../commands/call";
import type { SettingsView } from "../../commands/settings";
import { cancelConnect } from "../../commands/social";
import { errorText } from "../../core/format";
import { useAppStores } from "../../stores/appStores";
import { accountPart } from "../../stores/settings";
import { codeDigits, isEmailAddress } from "./credits";

export const SUCCESS_MS = 680;
export const SHAKE_MS = 400;
export const REFOCUS_MS = 60;

export function SignInForm() {
  const { passStatus, settings } = useAppStores();
  const [email, setEmail] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const [checking, setChecking] = useState(false);
  const [done, setDone] = useState(false);
  const [codeError, setCodeError] = useState<string | null>(null);
  const [shaking, setShaking] = useState(false);
  const codeField = useRef<HTMLInputElement>(null);
  const live = useRef(true);
  // The form's own timers end with it.
  const timers = useRef<number[]>([]);
  const later = (run: () => void, ms: number) => timers.current.push(window.setTimeout(run, ms));
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      timers.current.forEach((timer) => window.clearTimeout(timer));
    };
  }, []);

  // A sign-in waits on the user: its answer is taken as of when it was asked.
  const finish = (took: (view: SettingsView) => void) => (view: SettingsView) => {
    passStatus.accountChanged();
    took(view);
  };

  const send = () => {
    const address = email.trim();
    if (!isEmailAddress(address)) return;
    setFailure(null);
    setCodeError(null);
    setCode("");
    setSentTo(address);
    const took = finish(settings.asking(accountPart));
    account.subscribeAi(address).then(
      (view) => took(view),
      (error) => {
        if (!live.current) return;
        setSentTo(null);
        if (failureKind(error) !== "cancelled") setFailure(errorText(error));
      },
    );
  };

  const check = async (digits: string) => {
    setChecking(true);
    setCodeError(null);
    try {
      const took = finish(settings.asking(accountPart));
      const view = await account.signinCode(digits);
      if (!live.current) return;
      setDone(true);
      later(() => took(view), SUCCESS_MS);
    } catch (error) {
      if (!live.current) return;
      setCodeError(errorText(error));
      setShaking(true);
      later(() => setShaking(false), SHAKE_MS);
      setCode("");
      later(() => codeField.current?.focus(), REFOCUS_MS);
    } finally {
      if (live.current) setChecking(false);
    }
  };

  const typeCode = (text: string) => {
    const digits = codeDigits(text);
    setCode(digits);
    if (digits.length === 6 && !checking) void check(digits);
  };

  const startAgain = () => {
    void cancelConnect().catch(() => undefined);
    setSentTo(null);
    setCode("");
    setCodeError(null);
  };

  if (sentTo !== null) {
    return (
      <section data-testid="sign-in" aria-label="Sign in" className="space-y-3">
        <p>We sent a code to {sentTo}. It can take a minute.</p>
        <label className={`relative block w-fit ${shaking ? "animate-[tovu-shake_400ms]" : ""}`}>
          <input
            ref={codeField}
            aria-label="The six-digit code"
            inputMode="numeric"
            autoComplete="one-time-code"
            autoFocus
            value={code}
            disabled={checking || done}
            onChange={(e) => typeCode(e.target.value)}
            className="absolute inset-0 opacity-0"
          />
          <span className="flex gap-1.5" aria-hidden="true">
            {Array.from({ length: 6 }, (_, i) => (
              <span key={i} className={`flex h-11 w-9 items-center justify-center rounded-lg border font-mono text-lg ${i === 3 ? "ml-3" : ""} ${i === code.length ? "border-accent" : "border-line"}`}>
                {code[i] ?? ""}
              </span>
            ))}
          </span>
        </label>
        {done && <p role="status">That's it.</p>}
        {checking && !done && <p role="status">Checking…</p>}
        {codeError && <p role="alert" className="text-red-500">{codeError}</p>}
        <button type="button" onClick={startAgain} className="rounded-full border border-line px-3 py-1">
          Start again
        </button>
        <p className="text-xs opacity-70">Or open the email's link on this computer.</p>
      </section>
    );
  }

  return (
    <section data-testid="sign-in" aria-label="Sign in" className="space-y-3">
      {failure && <p role="alert" className="text-red-500">{failure}</p>}
      <h3 className="font-semibold">Sign in</h3>
      <p>Enter the address you signed up or subscribed with. We'll email you a code: there's no password.</p>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          send();
        }}
        className="flex flex-col gap-2"
      >
        <input
          type="email"
          aria-label="Email address"
          placeholder="you@example.com"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          className="rounded-lg border border-line bg-transparent px-3 py-2"
        />
        <button type="submit" disabled={!isEmailAddress(email)} className="self-start rounded-full bg-accent px-4 py-1.5 text-ground disabled:opacity-40">
          Email me a sign-in code
        </button>
      </form>
    </section>
  );
}
