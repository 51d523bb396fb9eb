// Setting up what to make from a video. Not built yet.
import { Placeholder } from "../Placeholder";

export function SetUp() {
  return <Placeholder name="Set up" screen="setup" />;
}
