// The project open in the window as each of its screens reads it: its timeline and probe,
// the videos behind it, its stored answers, its name and its shape.
import { useMemo } from "react";
import { useStore } from "../core/hooks";
import { useAppStores } from "./appStores";
import { aspectOfVideo, projectPaths, videoNameOf } from "./places";
import { useAnswers } from "./useAnswers";

export function useOpenProject() {
  const stores = useAppStores();
  const places = useStore(stores.places);
  const { project: timeline, info, reelClips, nameOverrides } = places;
  const fileHash = timeline?.fileHash ?? "";
  const sourceFile = timeline?.sourceFile;
  const paths = useMemo(() => projectPaths({ project: timeline, info, reelClips }), [reelClips, info?.path, sourceFile]); // eslint-disable-line react-hooks/exhaustive-deps
  const answers = useAnswers(fileHash);
  return {
    stores,
    places,
    timeline,
    info,
    fileHash,
    paths,
    answers,
    videoName: videoNameOf(nameOverrides?.[fileHash] ?? null, paths),
    /** The video's own shape (width ÷ height), or null before it is probed. */
    sourceAspect: aspectOfVideo(info),
  };
}
