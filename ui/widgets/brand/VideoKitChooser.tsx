// The brand kit of one video, chosen in its editors when there are two kits or more.
import { useStore } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import type { ClipStyleStore } from "../../stores/clipStyle";
import { projectPlace } from "../../stores/unsaid";
import { SaveFailure, SettingsRow, ToggleButton, useRefusedSave } from "../style/rows";
import { kitChooserNote } from "./brand";

export interface VideoKitChooserProps {
  fileHash: string;
  store?: ClipStyleStore;
}

export function VideoKitChooser({ fileHash, store: given }: VideoKitChooserProps) {
  const shared = useAppStores().clipStyle;
  const store = given ?? shared;
  useStore(store);
  // Refused after the editor closed, the project says it.
  const { failure, watch } = useRefusedSave(projectPlace(fileHash));
  const { kits, kitOf } = store.kitList();
  if (kits.length < 2 || !fileHash) return null;
  const chosen = kits.find((k) => k.id === kitOf(fileHash)) ?? kits[0];
  return (
    <SettingsRow title="Brand kit for this video" note={kitChooserNote(chosen.name)}>
      <div role="group" aria-label="Brand kit for this video" className="flex flex-wrap gap-2">
        {kits.map((k) => (
          <ToggleButton key={k.id} pressed={k.id === chosen.id} onClick={() => void watch(store.setProjectKit(fileHash, k.id))}>
            {k.name}
          </ToggleButton>
        ))}
      </div>
      <SaveFailure text={failure} />
    </SettingsRow>
  );
}

/** The name of the kit a video uses, for summaries; null while there is only the main kit. */
export function useVideoKitName(fileHash: string): string | null {
  const store = useAppStores().clipStyle;
  useStore(store);
  const { kits, kitOf } = store.kitList();
  if (kits.length < 2) return null;
  return (kits.find((k) => k.id === kitOf(fileHash)) ?? kits[0]).name;
}
