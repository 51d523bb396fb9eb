export { CaptionStylePicker, CaptionSample, type CaptionStylePickerProps } from "./CaptionStylePicker";
export { CaptionPlaceColour, type CaptionPlaceColourProps } from "./CaptionPlaceColour";
export { ShapePicker, type ShapePickerProps } from "./ShapePicker";
export { LogoCornerPicker, type LogoCornerPickerProps } from "./LogoCornerPicker";
export {
  ActionButton, CHANGED_TITLE, ExpandableSection, notSaved, PictureBackground, SaveFailure, SettingsRow, Slide, SmallButton, Switch, SwitchRow, ToggleButton, useRefusedSave,
  type ExpandableSectionProps, type PictureBackgroundProps, type SettingsRowProps, type SwitchProps, type SwitchRowProps,
} from "./rows";
export { captionOffer, LOGO_OFF, pressCorner, reframeNote, shapeBox, shapeLabel, type StyleItem } from "./style";
