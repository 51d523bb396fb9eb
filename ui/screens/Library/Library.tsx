// The library of projects and what was made from them. Not built yet.
import { Placeholder } from "../Placeholder";

export function Library() {
  return <Placeholder name="Library" screen="library" />;
}
