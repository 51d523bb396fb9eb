// The table of places: which screen the shell shows for each. Only the projects home is in
// the first view; the others load apart.
import type { ReactElement } from "react";
import { lazyScreen } from "../core/lazyScreen";
import type { Place } from "../stores/places";
import { Home } from "./Home/Home";

const Library = lazyScreen(() => import("./Library/Library").then((m) => m.Library));
const Arrange = lazyScreen(() => import("./Arrange/Arrange").then((m) => m.Arrange));
const Project = lazyScreen(() => import("./Project/Project").then((m) => m.Project));

export const PLACES: Record<Place, () => ReactElement> = {
  projects: () => <Home />,
  library: () => <Library />,
  arrange: () => <Arrange />,
  project: () => <Project />,
};
