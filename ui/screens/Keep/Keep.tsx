// Keeping clips (the clips face) and editing the highlight (the timeline face). Not built yet.
import type { KeepFace } from "../../stores/places";
import { Placeholder } from "../Placeholder";

export function Keep({ face }: { face: KeepFace }) {
  return <Placeholder name="Keep" screen={face} />;
}
