// What was made: the highlight, its stills and the saved clips. Not built yet.
import { Placeholder } from "../Placeholder";

export function Made() {
  return <Placeholder name="Made" screen="results" />;
}
