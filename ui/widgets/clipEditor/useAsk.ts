// An AI ask of the clip editor: busy while it runs, its failure shown until the next one.
import { useState } from "react";
import { errorText } from "../../core/format";

export function useAsk(ask: () => Promise<void>): { busy: boolean; failure: string | null; run: () => Promise<void> } {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const run = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await ask();
    } catch (e) {
      setFailure(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return { busy, failure, run };
}
