// AI and stock footage: whether AI is used, the pass or the own key it runs through, and
// the key for B-roll.
import { useEffect, useState } from "react";
import * as account from "../../commands/account";
import type { PassStatus } from "../../commands/account";
import * as desktop from "../../commands/desktop";
import * as settingsCommands from "../../commands/settings";
import type { SettingsView } from "../../commands/settings";
import { errorText } from "../../core/format";
import { useAppStores } from "../../stores/appStores";
import { SettingsRow, SmallButton, SwitchRow } from "../../widgets/style/rows";
import { KeyRow } from "./KeyRow";
import { activeAllowance, hasOwnKey, hasPass, hasStockKey, ownKeyNote, passNote, stockNote, useAiNote, useAiShown } from "./sheet";

export interface AiPageProps {
  settings: SettingsView;
  onUseAi: (on: boolean) => void;
}

const hintOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

/** The pass's status, asked again whenever the stored pass changes. */
function usePassAnswer(passHint: string | null): { status: PassStatus | null; failure: string | null; arrived: boolean } {
  const [answer, setAnswer] = useState<{ hint: string | null; status: PassStatus | null; failure: string | null } | null>(null);
  useEffect(() => {
    if (!passHint) return;
    let live = true;
    account.aiPassStatus().then(
      (status) => live && setAnswer({ hint: passHint, status, failure: null }),
      (e) => live && setAnswer({ hint: passHint, status: null, failure: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [passHint]);
  const current = answer && answer.hint === passHint ? answer : null;
  return { status: current?.status ?? null, failure: current?.failure ?? null, arrived: !!current };
}

const link = "text-accent underline underline-offset-2";

export function AiPage({ settings, onUseAi }: AiPageProps) {
  const { overlays } = useAppStores();
  const pass = hasPass(settings);
  const ownKey = hasOwnKey(settings);
  const passHint = pass ? (hintOf(settings.passHint) ?? "set") : null;
  const { status, failure, arrived } = usePassAnswer(passHint);
  const [showKey, setShowKey] = useState(false);
  const [showStock, setShowStock] = useState(false);
  const allowance = pass ? activeAllowance(status) : null;
  const note = useAiNote(settings);
  const keyShown = (ownKey && !pass) || showKey;
  const stockKey = hasStockKey(settings);

  return (
    <div className="divide-y divide-line">
      <SwitchRow
        label="Use AI"
        checked={useAiShown(settings)}
        onChange={onUseAi}
        note={
          note ??
          (!pass && !ownKey ? (
            <>
              <button type="button" className={link} onClick={() => overlays.openSignIn("new")}>
                Sign in to Tovu AI
              </button>
              , or add a key of your own, to use AI.
            </>
          ) : undefined)
        }
      />
      {allowance ? (
        <SettingsRow
          title="Tovu AI"
          note={
            <>
              <span className="block">{allowance.name}</span>
              <span className="block">{allowance.note}</span>
            </>
          }
          control={<SmallButton onClick={() => overlays.openSettings("account")}>Account</SmallButton>}
        />
      ) : (
        <>
          {pass && (arrived || failure) && (
            <KeyRow
              heading="Tovu AI"
              title="Tovu AI pass"
              placeholder="Paste your pass"
              hint={hintOf(settings.passHint)}
              note={passNote(status, failure).text}
              noteAlarm={passNote(status, failure).alarm}
              save={account.setAiPass}
            />
          )}
          {keyShown ? (
            <KeyRow
              title="Your own AI key"
              placeholder="Paste your key"
              hint={hintOf(settings.keyHint)}
              note={ownKeyNote(settings) ?? undefined}
              save={settingsCommands.setApiKey}
            />
          ) : (
            <div className="py-2">
              <button type="button" className={`text-sm ${link}`} onClick={() => setShowKey(true)}>
                Use your own AI key instead
              </button>
            </div>
          )}
        </>
      )}
      <p className="py-2 text-xs opacity-70">Sends the transcript and a few stills to the AI provider. Never your audio or video.</p>
      {pass && !stockKey && !showStock ? (
        <SettingsRow
          title="Stock footage"
          note={
            <>
              <span className="block">Shots for B-roll come from Pixabay, found for you by Tovu AI. Nothing to set up, and it uses no credits.</span>
              <button type="button" className={link} onClick={() => setShowStock(true)}>
                Use your own Pixabay key instead
              </button>
            </>
          }
          control={<span className="text-xs font-semibold text-fern">Included</span>}
        />
      ) : (
        <KeyRow
          title={pass ? "Your own stock footage key" : "Stock footage"}
          placeholder="Paste your Pixabay or Pexels key"
          hint={hintOf(settings.stockKeyHint)}
          note={stockNote(settings)}
          save={settingsCommands.setStockKey}
        >
          {!stockKey && !pass && (
            <ol className="mt-2 list-decimal space-y-1 pl-5 text-xs opacity-80">
              <li>
                <button type="button" className={link} onClick={() => void desktop.openStockKeyPage().catch(() => undefined)}>
                  Open Pixabay's key page
                </button>{" "}
                and sign up or log in. It's free.
              </li>
              <li>Your key is on that page, in the green box beside "key".</li>
              <li>Copy it, paste it above and press Save.</li>
            </ol>
          )}
        </KeyRow>
      )}
    </div>
  );
}
