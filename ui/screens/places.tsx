// The table of places: which screen the shell shows for each.
import type { ReactElement } from "react";
import type { Place } from "../stores/places";
import { Arrange } from "./Arrange/Arrange";
import { Home } from "./Home/Home";
import { Library } from "./Library/Library";
import { Project } from "./Project/Project";

export const PLACES: Record<Place, () => ReactElement> = {
  projects: () => <Home />,
  library: () => <Library />,
  arrange: () => <Arrange />,
  project: () => <Project />,
};
