// The video's stored answers as a screen reads them.
import { useEffect, useMemo, useState } from "react";
import { useStore } from "../core/hooks";
import { useAppStores } from "./appStores";
import { answersOf, subscribeAnswers } from "./projectAnswers";

/** The video's stored answers, read again whenever they change. */
export function useAnswers(fileHash: string) {
  const settings = useStore(useAppStores().settings);
  const [version, setVersion] = useState(0);
  useEffect(() => subscribeAnswers((hash) => hash === fileHash && setVersion((v) => v + 1)), [fileHash]);
  return useMemo(() => answersOf(fileHash, settings), [fileHash, settings, version]);
}
