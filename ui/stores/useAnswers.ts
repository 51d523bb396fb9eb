// The video's stored answers as a screen reads them.
import { useMemo } from "react";
import { useStore } from "../core/hooks";
import { useAppStores } from "./appStores";

/** The video's stored answers, read again whenever they or the settings change. */
export function useAnswers(fileHash: string) {
  const stores = useAppStores();
  const settings = useStore(stores.settings);
  const { changes } = useStore(stores.answers);
  return useMemo(() => stores.answers.of(fileHash, settings), [stores.answers, fileHash, settings, changes]);
}
