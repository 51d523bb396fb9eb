// The table of a project's faces: which screen shows each.
import type { ReactElement } from "react";
import type { Face } from "../../stores/projectRules";
import { Keep } from "../Keep/Keep";
import { Made } from "../Made/Made";
import { Post } from "../Post/Post";
import { SetUp } from "../SetUp/SetUp";

export const FACES: Record<Face, () => ReactElement> = {
  setup: () => <SetUp />,
  clips: () => <Keep face="clips" />,
  timeline: () => <Keep face="timeline" />,
  results: () => <Made />,
  publish: () => <Post />,
};
