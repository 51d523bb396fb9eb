export { BrandKitEditor, type BrandKitEditorProps } from "./BrandKitEditor";
export { ColourPicker, type ColourPickerProps } from "./ColourPicker";
export { HighlightSwatches, type HighlightSwatchesProps } from "./HighlightSwatches";
export { useVideoKitName, VideoKitChooser, type VideoKitChooserProps } from "./VideoKitChooser";
export { kitChooserNote } from "./brand";
export { hexToHsv, hsvToHex, pickColour, removeOwn, swatches } from "./colours";
