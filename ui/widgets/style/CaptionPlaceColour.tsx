// Where the captions sit and the colour of the word being said.
import { CAPTION_PLACES } from "../../stores/clipStyle";
import { HighlightSwatches } from "../brand/HighlightSwatches";
import { SegmentedControl } from "../ChoiceRows";
import { SettingsRow } from "./rows";

export interface CaptionPlaceColourProps {
  place: string;
  highlight: string;
  onPlace: (place: string) => void;
  onHighlight: (highlight: string) => void;
}

export function CaptionPlaceColour({ place, highlight, onPlace, onHighlight }: CaptionPlaceColourProps) {
  return (
    <div>
      <SettingsRow title="Where they sit" control={<SegmentedControl label="Where they sit" options={CAPTION_PLACES} value={place} onChange={onPlace} />} />
      <SettingsRow title="Highlight colour">
        <HighlightSwatches small value={highlight} onChange={onHighlight} />
      </SettingsRow>
    </div>
  );
}
