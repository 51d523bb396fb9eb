// An AI ask of the clip editor: busy while it runs, its failure shown until the next one. The
// clip's owner may keep both (`kept`), so that they stay while the editor shows another tab.
import { useState } from "react";
import { errorText } from "../../core/format";
import type { AskState } from "../../stores/clips";

export function useAsk(ask: () => Promise<void>, kept?: AskState): { busy: boolean; failure: string | null; run: () => Promise<void> } {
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
  return kept ? { ...kept, run } : { busy, failure, run };
}
