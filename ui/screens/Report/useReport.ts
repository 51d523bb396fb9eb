// A problem report being written: what it carries (the error ring, this build, the AI
// way), the address filled from the AI pass's account, closing with its fade, and sending.
import { useEffect, useRef, useState } from "react";
import * as account from "../../commands/account";
import * as desktop from "../../commands/desktop";
import type { AboutThisTovu } from "../../commands/desktop";
import type { SettingsView } from "../../commands/settings";
import { errorText } from "../../core/format";
import { useShortcuts } from "../../core/hooks";
import { motionMs } from "../../core/motion";
import { useAppStores } from "../../stores/appStores";
import { aiWording, buildReport, canSend, failureNote, isAddress, type ReportKind } from "./reportRules";

const CLOSING_MS = 200;

type Stage = "writing" | "sending" | "sent";

export function useReport(place: string, settings: SettingsView | null, onClosed: () => void) {
  const { errors: errorRing } = useAppStores();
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

  return { errors, about, kind, setKind, message, setMessage, email, setEmail, include, setInclude, details, setDetails, stage, failure, closing, pressedOnBackdrop, ai, close, ready, send };
}

export type ReportState = ReturnType<typeof useReport>;
