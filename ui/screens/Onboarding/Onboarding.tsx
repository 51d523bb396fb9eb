// The first run: what the user films, what to make, and AI. Not built yet; `finishOnboarding`
// is what its last step calls.
import { Placeholder } from "../Placeholder";

export function Onboarding() {
  return <Placeholder name="Onboarding" screen="onboarding" />;
}
