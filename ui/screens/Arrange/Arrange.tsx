// Putting several videos in order before they open as one reel. Not built yet.
import { Placeholder } from "../Placeholder";

export function Arrange() {
  return <Placeholder name="Arrange" screen="arrange" />;
}
