// Keeping clips (the clips face) and editing the highlight (the timeline face, not built yet).
import type { KeepFace } from "../../stores/places";
import { Placeholder } from "../Placeholder";
import { KeepClipsScreen } from "./KeepClipsScreen";

export function Keep({ face }: { face: KeepFace }) {
  return face === "clips" ? <KeepClipsScreen /> : <Placeholder name="Keep" screen={face} />;
}
