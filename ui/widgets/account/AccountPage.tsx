// The settings sheet's account page: the sign-in form for a signed-out user, and for a
// signed-in one the account's picture, credits, month by month use, sign-out and deletion.
import { useEffect, useRef, useState, type ReactNode } from "react";
import * as account from "../../commands/account";
import type { PassStatus } from "../../commands/account";
import type { SettingsView } from "../../commands/settings";
import { errorText } from "../../core/format";
import { useAppStores } from "../../stores/appStores";
import { accountPart } from "../../stores/settings";
import { SETTINGS_FAILURES, useSayHereOr } from "../../stores/unsaid";
import { notSaved } from "../style/rows";
import { creditSums, credits, dayMonth, faceOf, includesCredits, monthName, renewalDate, shortMonthYear, statePill, videoTime, type Face } from "./credits";
import { pictureFromFile, usePicture } from "./pictures";
import { count, Row, ShareBar } from "./Popover";
import { SignInForm } from "./SignInForm";
import { Avatar, usePassStatus } from "./TopBarAccount";

interface Props {
  settings: SettingsView;
}

export function AccountPage({ settings }: Props) {
  const throughPass = settings.aiVia === "pass";
  const status = usePassStatus(throughPass);
  if (throughPass && !status) return <p role="status">Checking with Tovu AI…</p>;
  if (!throughPass || !status || typeof status.name !== "string") return <SignedOut settings={settings} />;
  return <SignedIn status={status} />;
}

function SignedOut({ settings }: Props) {
  const { overlays } = useAppStores();
  const ownKey = !!settings.hasKey;
  return (
    <div className="space-y-5" data-testid="account-page">
      <p>You don't need an account to use Tovu. It's only for Tovu AI, if you'd like Tovu to run the AI for you.</p>
      <SignInForm />
      <section className="border-t border-line pt-4">
        <h3 className="font-semibold">{ownKey ? "You're using your own AI key" : "Or bring your own AI key"}</h3>
        <p className="mt-1">
          {ownKey ? "Your provider bills you, so there's nothing to count here. " : "Free from us; your provider bills you. "}
          <button type="button" onClick={() => overlays.openSettings("ai")} className="underline">
            AI settings
          </button>
        </p>
      </section>
    </div>
  );
}

const FACE_LINES: Record<Face, string> = {
  trial: "No password: signing in on another computer emails you a code.",
  granted: "Full access, given by Tovu. Nothing to pay.",
  tester: "A tester's pass, given by Tovu. There's no plan to manage.",
  plan: "No password: signing in on another computer emails you a code.",
};

const SIGN_OUT_NOTES: Record<Face, string> = {
  trial: "Tovu AI turns off here.",
  granted: "Full access turns off here.",
  tester: "Tovu AI turns off here.",
  plan: "Tovu AI turns off here. Your plan carries on.",
};

function SignedIn({ status }: { status: PassStatus }) {
  const { passStatus, settings, unsaid } = useAppStores();
  const face = faceOf(status);
  const [deleting, setDeleting] = useState(false);
  const [signOutError, setSignOutError] = useState<string | null>(null);
  // Refused after the user left this page, it is the settings sheet's to say.
  const say = useSayHereOr(unsaid, SETTINGS_FAILURES);
  const signOut = async () => {
    setSignOutError(null);
    try {
      await settings.send("account", () => account.setAiPass(""), accountPart);
      passStatus.accountChanged();
    } catch (failure) {
      say(notSaved(failure), () => setSignOutError(errorText(failure)));
    }
  };
  return (
    <div className="space-y-5" data-testid="account-page">
      <AccountHeader name={status.name as string} line={FACE_LINES[face]} />
      {face === "trial" && <TrialCard status={status} />}
      {(face === "granted" || face === "tester") && includesCredits(status) && <MonthCard status={status} />}
      {face === "plan" && <PlanCard status={status} />}
      {face === "plan" && <UsedEachMonth status={status} />}
      <Section title="Sign out on this computer" note={SIGN_OUT_NOTES[face]}>
        <button type="button" onClick={() => void signOut()} className="rounded-full border border-line px-3 py-1">
          Sign out
        </button>
        {signOutError && <p role="alert" className="text-red-500">{signOutError}</p>}
      </Section>
      {(face === "trial" || face === "plan") && (
        <Section
          title="Delete account"
          note={
            face === "plan"
              ? "Cancels the plan now and erases your email and usage from Tovu's server. Your videos are never on it."
              : "Erases your email and usage from Tovu's server. Your videos are never on it."
          }
        >
          <button type="button" onClick={() => setDeleting(true)} className="rounded-full border border-red-500 px-3 py-1 text-red-500">
            Delete…
          </button>
        </Section>
      )}
      {deleting && <DeleteDialog status={status} onClose={() => setDeleting(false)} />}
    </div>
  );
}

function Section({ title, note, children }: { title: string; note: string; children: ReactNode }) {
  return (
    <section className="space-y-2 border-t border-line pt-4">
      <h3 className="font-semibold">{title}</h3>
      <p className="text-sm opacity-80">{note}</p>
      {children}
    </section>
  );
}

function AccountHeader({ name, line }: { name: string; line: string }) {
  const { pictures } = useAppStores();
  const picture = usePicture(name);
  const [error, setError] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const keep = async (made: () => Promise<string | null>) => {
    setError(null);
    try {
      pictures.keep(name, await made());
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const choose = (file: File | undefined) => (file ? keep(() => pictureFromFile(file)) : Promise.resolve());
  return (
    <header className="flex items-start gap-4">
      <button type="button" onClick={() => chooser.current?.click()} aria-label={picture ? "Change your picture" : "Add a picture or logo"} title={picture ? "Change your picture" : "Add a picture or logo"}>
        <Avatar name={name} size={64} />
      </button>
      <input ref={chooser} type="file" accept="image/png,image/jpeg,image/webp" hidden onChange={(e) => void choose(e.target.files?.[0])} />
      <div className="min-w-0 flex-1 space-y-1">
        <p className="truncate text-lg font-semibold">{name}</p>
        <p className="text-sm">{line}</p>
        <div className="flex gap-3 text-sm">
          {picture && (
            <>
              <button type="button" onClick={() => chooser.current?.click()} className="underline">
                Change picture
              </button>
              <button type="button" onClick={() => void keep(async () => null)} className="underline">
                Remove
              </button>
            </>
          )}
          <button type="button" onClick={() => void account.openAccountPage().catch(() => undefined)} className="underline">
            Account on the web
          </button>
        </div>
        {error && <p role="alert" className="text-red-500">{error}</p>}
      </div>
    </header>
  );
}

function Card({ status, left, children }: { status: PassStatus; left: number; children: ReactNode }) {
  return (
    <section aria-label="Credits" className="rounded-2xl border border-line p-4">
      <div className="mb-1 flex items-center justify-between">
        <h3 className="font-semibold">Credits</h3>
        <span className="rounded-full border border-line px-2 py-0.5 text-xs">{statePill(status, left)}</span>
      </div>
      {children}
    </section>
  );
}

function TrialCard({ status }: { status: PassStatus }) {
  const sums = creditSums(status);
  const total = sums.topup + credits(status.usedUsd);
  const expiry = status.topupExpires ?? status.freeExpires;
  return (
    <Card status={status} left={sums.left}>
      <p>
        <span className="font-display text-3xl">{count(sums.left)}</span> {total > 0 ? `of ${count(total)} left` : "left"}
      </p>
      <ShareBar share={sums.share} />
      <p className="text-sm">
        {sums.left <= 0
          ? "Your free credits are used. Tovu carries on choosing moments on this computer, as it does without an account."
          : expiry
            ? `Free, to try Tovu AI. They last until ${dayMonth(expiry)}; about ${videoTime(sums.left)} of video into clips.`
            : "Free, to try Tovu AI."}
      </p>
    </Card>
  );
}

function MonthCard({ status }: { status: PassStatus }) {
  const sums = creditSums(status);
  return (
    <Card status={status} left={sums.left}>
      <p>
        <span className="font-display text-3xl">{count(sums.left)}</span> left this month
      </p>
      <ShareBar share={sums.share} />
      <p className="text-sm">{`Back to ${count(sums.allowance)} on ${renewalDate(status.month)}.`}</p>
    </Card>
  );
}

function PlanCard({ status }: { status: PassStatus }) {
  const sums = creditSums(status);
  const whole = sums.allowance + sums.topup + sums.topupUsed;
  const part = (n: number) => (whole > 0 ? (n / whole) * 100 : 0);
  const planAlarm = sums.topup <= 0 && whole > 0 && sums.planLeft / whole <= 0.1;
  const topped = sums.topup - sums.free;
  return (
    <Card status={status} left={sums.left}>
      <p>
        <span className="font-display text-3xl">{count(sums.left)}</span> left
      </p>
      <div className="my-2 flex h-1.5 w-full overflow-hidden rounded-full bg-line" aria-hidden="true">
        <div className={planAlarm ? "bg-red-500" : "bg-accent"} style={{ width: `${part(sums.planLeft)}%` }} />
        <div className="bg-fern" style={{ width: `${part(sums.topup)}%` }} />
      </div>
      <Row label="Plan, this month" value={`${count(sums.planLeft)} of ${count(sums.allowance)}`} />
      <Row label="Topped up" value={topped > 0 ? `${count(topped)}${status.topupExpires ? ` · to ${shortMonthYear(status.topupExpires)}` : ""}` : "None"} />
      {sums.free > 0 && <Row label="Free credits" value={`${count(sums.free)}${status.freeExpires ? ` · to ${dayMonth(status.freeExpires)}` : ""}`} />}
      <Row label="Plan credits back" value={renewalDate(status.month)} />
      <p className="mt-2 text-xs opacity-70">
        {sums.left > 0 ? `Enough for about ${videoTime(sums.left)} of video into clips. ` : ""}
        The plan's credits are used first and start again on the 1st, so unused ones don't roll over. Topped-up ones are used after and last 12 months.
      </p>
    </Card>
  );
}

interface MonthUse {
  month: string;
  used: number;
  current: boolean;
}

export function monthsOfUse(status: PassStatus): MonthUse[] {
  const history = Array.isArray(status.history) ? (status.history as { month?: unknown; usedUsd?: unknown }[]) : [];
  const rows: MonthUse[] = [{ month: String(status.month ?? ""), used: credits(status.usedUsd), current: true }];
  for (const entry of history) if (entry && typeof entry.month === "string") rows.push({ month: entry.month, used: credits(entry.usedUsd), current: false });
  return rows;
}

function UsedEachMonth({ status }: { status: PassStatus }) {
  const allowance = credits(status.allowanceUsd);
  const rows = monthsOfUse(status);
  const scale = Math.max(allowance, 1, ...rows.map((r) => r.used));
  return (
    <section className="space-y-2">
      <h3 className="font-semibold">Used each month</h3>
      {rows.map((row) => (
        <div key={row.month + String(row.current)} className="grid grid-cols-[6rem_1fr_auto] items-center gap-2 text-sm">
          <span>{monthName(row.month)}</span>
          <span className="h-1.5 rounded-full bg-line">
            <span className="block h-full rounded-full bg-accent" style={{ width: `${(row.used / scale) * 100}%` }} />
          </span>
          <span className="font-mono text-xs">
            {count(row.used)}
            {row.current ? " so far" : row.used >= allowance ? " · used up" : ""}
          </span>
        </div>
      ))}
    </section>
  );
}

function DeleteDialog({ status, onClose }: { status: PassStatus; onClose: () => void }) {
  const { passStatus, settings } = useAppStores();
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const runningRef = useRef(false);
  runningRef.current = running;
  useEffect(() => {
    cancel.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      if (!runningRef.current) onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);
  const remove = async () => {
    setRunning(true);
    setError(null);
    try {
      await settings.send("account", () => account.deleteAiAccount(), accountPart);
      passStatus.accountChanged();
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setRunning(false);
    }
  };
  const free = status.status === "trial";
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40">
      <div role="alertdialog" aria-modal="true" aria-label="Delete account" className="w-[500px] space-y-3 rounded-2xl bg-ground p-6 text-ink shadow-xl">
        <h2 className="text-lg font-semibold">Delete account</h2>
        <p className="font-mono text-sm">{status.name as string}</p>
        <ul className="space-y-1 text-sm">
          {status.plan && status.status !== "trial" && <li>· The plan is cancelled now, not at the end of the month.</li>}
          <li>
            {free
              ? "· Your email, usage and any free credits left are erased from Tovu's server. They aren't given again."
              : "· Your email, credits and usage are erased from Tovu's server, with any top-ups left."}
          </li>
          <li>· Your videos, projects and everything Tovu made stay on this computer.</li>
        </ul>
        {error && <p role="alert" className="text-red-500">{error}</p>}
        <div className="flex justify-end gap-2">
          <button ref={cancel} type="button" disabled={running} onClick={onClose} className="rounded-full border border-line px-4 py-1.5 disabled:opacity-40">
            Cancel
          </button>
          <button type="button" disabled={running} onClick={() => void remove()} className="rounded-full bg-red-500 px-4 py-1.5 text-white disabled:opacity-60">
            {running ? "Deleting…" : "Delete account"}
          </button>
        </div>
      </div>
    </div>
  );
}
