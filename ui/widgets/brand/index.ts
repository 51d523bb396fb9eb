export { HighlightSwatches, type HighlightSwatchesProps } from "./HighlightSwatches";
export { pickColour, removeOwn, swatches } from "./colours";
