// One open project: the screen of its current face, started afresh for another video or
// after a rename that moved its files.
import { Fragment } from "react";
import { useStore } from "../../core/hooks";
import { useAppStores } from "../appStores";
import { FACES } from "./faces";

export function Project() {
  const { project, face, reloadKey } = useStore(useAppStores().places);
  return <Fragment key={`${project?.fileHash}:${reloadKey}`}>{FACES[face]()}</Fragment>;
}
