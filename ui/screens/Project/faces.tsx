// The table of a project's faces: which screen shows each, from what the project view
// hands it.
import type { ReactElement } from "react";
import type { Face } from "../../stores/projectRules";
import { SetUp, type SetUpProps } from "../SetUp/SetUp";

export interface FaceView {
  setUp: SetUpProps;
  /** The arrangement shown inside Set up, or null. */
  arrangeInline: ReactElement | null;
  keep: () => ReactElement;
  made: () => ReactElement;
  post: () => ReactElement;
}

export const FACES: Record<Face, (view: FaceView) => ReactElement> = {
  setup: (view) => (
    <>
      <SetUp {...view.setUp} />
      {view.arrangeInline}
    </>
  ),
  clips: (view) => view.keep(),
  timeline: (view) => view.keep(),
  results: (view) => view.made(),
  publish: (view) => view.post(),
};
