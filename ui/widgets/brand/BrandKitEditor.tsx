// The brand-kit page: the kits, and the look the chosen kit gives every made clip (captions,
// logo, end card, highlight colour, progress bar) beside a live preview.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { pickImage, usePictureUrl } from "../../core/files";
import { fileName } from "../../core/format";
import { useStore, useTypedText } from "../../core/hooks";
import { useAppStores } from "../../stores/appStores";
import { CAPTION_PLACES, CAPTION_STYLE_CHOICES, END_CARDS, END_TEXT_SHOWN, LOGO_CORNERS, useStyle, type ClipStyle, type ClipStyleStore } from "../../stores/clipStyle";
import { SegmentedControl } from "../ChoiceRows";
import { ClipPreview } from "../preview/ClipPreview";
import { SaveFailure, SettingsRow, SmallButton, Switch, ToggleButton, useRefusedSave } from "../style/rows";
import { canAddKit, deleteQuestion, END_TEXT_MAX, KIT_NAME_MAX, kitUseLine, logoMissingText, logoPatch, NAME_FOCUS_MS, newKitName, previewAfter, renamedTo, type PreviewFace } from "./brand";
import { HighlightSwatches } from "./HighlightSwatches";

const CAPTION_SIZES = [
  { value: "s", label: "Small" },
  { value: "m", label: "Medium" },
  { value: "l", label: "Large" },
  { value: "xl", label: "Extra large" },
];
const LOGO_SIZES = [
  { value: "s", label: "Small" },
  { value: "m", label: "Medium" },
  { value: "l", label: "Large" },
];
const CORNER_CHOICES = [{ value: "off", label: "Off" }, ...LOGO_CORNERS];
const SAMPLE = [
  { startS: 0, endS: 0.4, text: "Your" },
  { startS: 0.4, endS: 0.8, text: "words" },
  { startS: 0.8, endS: 1.2, text: "here" },
];
const PREVIEW_WIDTH = 196;

/** A text field that keeps what is typed (a read meanwhile does not replace it) and hands it over on blur or Enter. */
function CommitField({ value, onCommit, label, placeholder, maxLength, inputRef }: { value: string; onCommit: (text: string) => void; label: string; placeholder?: string; maxLength: number; inputRef?: React.Ref<HTMLInputElement> }) {
  const { text, type, reset } = useTypedText(value);
  const commit = () => {
    onCommit(text);
    reset();
  };
  return (
    <input
      ref={inputRef}
      aria-label={label}
      value={text}
      placeholder={placeholder}
      maxLength={maxLength}
      onChange={(e) => type(e.target.value)}
      onBlur={commit}
      onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
        if (e.key === "Enter") e.currentTarget.blur();
      }}
      className="w-full rounded border border-line bg-transparent px-2 py-1 text-sm"
    />
  );
}

function KitRow({ store, editing, onEdit, watch }: { store: ClipStyleStore; editing: string; onEdit: (id: string) => void; watch: (save: Promise<unknown>) => Promise<void> }) {
  const { kits, uses } = store.kitList();
  const kit = kits.find((k) => k.id === editing) ?? kits[0];
  const [asking, setAsking] = useState(false);
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => setAsking(false), [editing]);

  const addKit = () => {
    const before = kit.id;
    const { id, saved } = store.createKit(newKitName(kits.length));
    onEdit(id);
    const naming = setTimeout(() => nameField.current?.select(), NAME_FOCUS_MS);
    // A refused kit is gone again: the kit edited before comes back, its name not offered for typing over.
    void watch(
      saved.catch((refused) => {
        clearTimeout(naming);
        if (document.activeElement === nameField.current) window.getSelection()?.removeAllRanges();
        onEdit(before);
        throw refused;
      }),
    );
  };
  const rename = (typed: string) => {
    const name = renamedTo(kit.name, typed);
    if (name !== null) void watch(store.renameKit(kit.id, name));
  };
  const remove = async () => {
    onEdit("");
    await watch(store.deleteKit(kit.id));
  };

  return (
    <div className="space-y-2">
      <div role="group" aria-label="Brand kits" className="flex flex-wrap gap-2">
        {kits.map((k) => (
          <ToggleButton key={k.id} pressed={k.id === kit.id} onClick={() => onEdit(k.id)}>
            {k.name}
          </ToggleButton>
        ))}
        <button type="button" disabled={!canAddKit(kits.length)} onClick={addKit} className="rounded-full border border-dashed border-line px-3 py-1 text-sm disabled:opacity-40">
          + New kit
        </button>
      </div>
      {kits.length > 1 && (
        <div className="space-y-1">
          {/* One field per kit: a name typed for a kit that goes (refused) renames no other. */}
          <SettingsRow title="Name" control={<div className="w-56"><CommitField key={kit.id} inputRef={nameField} value={kit.name} onCommit={rename} label="This kit's name" placeholder="This kit's name" maxLength={KIT_NAME_MAX} /></div>} />
          <p className="text-xs opacity-70">{kitUseLine(kit.id, uses[kit.id] ?? 0)}</p>
          {kit.id !== "" &&
            (asking ? (
              <div role="alertdialog" aria-label="Delete this kit" className="flex flex-wrap items-center gap-2 text-sm">
                <span>{deleteQuestion(uses[kit.id] ?? 0, kits[0].name)}</span>
                <SmallButton onClick={() => void remove()}>Delete</SmallButton>
                <SmallButton onClick={() => setAsking(false)}>Keep</SmallButton>
              </div>
            ) : (
              <button type="button" onClick={() => setAsking(true)} className="text-xs text-red-500 underline">
                Delete this kit
              </button>
            ))}
        </div>
      )}
    </div>
  );
}

export interface BrandKitEditorProps {
  store?: ClipStyleStore;
}

export function BrandKitEditor({ store: given }: BrandKitEditorProps) {
  const shared = useAppStores().clipStyle;
  const store = given ?? shared;
  const style = useStyle(store);
  useStore(store);
  const [editing, setEditing] = useState(() => store.currentKit());
  const [logoFailed, setLogoFailed] = useState(false);
  // The preview opens on the clip; it turns to the end card when the user changes the card.
  const [face, setFace] = useState<PreviewFace>("clip");

  // The page's settings show and change the kit being edited.
  useEffect(() => {
    store.setKitOverride(editing);
  }, [store, editing]);
  useEffect(() => () => store.setKitOverride(null), [store]);
  useEffect(() => setLogoFailed(false), [style.logo]);

  // A change whose save is refused springs back in the store, and says so here.
  const { failure, watch } = useRefusedSave();
  const change = (patch: Partial<ClipStyle>): Promise<void> => {
    const before = { endCard: style.endCard, endText: style.endText };
    setFace((f) => previewAfter(before, { endCard: patch.endCard ?? before.endCard, endText: patch.endText ?? before.endText }, f));
    return watch(store.changeStyle(patch));
  };
  const chooseLogo = async () => {
    const path = await pickImage();
    if (!path) return;
    await change(logoPatch(path, style.logoCorner));
  };
  const captionsOn = style.captions !== "none";
  const hasLogo = !!style.logo;
  // The picture is asked for only once its save has answered (the store holds it back till then).
  const logoUrl = usePictureUrl(style.logo);
  const cardWithoutLogo = style.endCard === "card" && !hasLogo;
  const shownFace: PreviewFace = style.endCard === "none" ? "clip" : face;

  return (
    <div className="space-y-4">
      <KitRow store={store} editing={editing} onEdit={setEditing} watch={watch} />
      <div className="flex flex-wrap items-start gap-6">
        <div className="min-w-[18rem] flex-1 divide-y divide-line">
          <div id="brand-captions">
            <SettingsRow title="Captions" note="The same look on clips and on a highlight with captions">
              <SegmentedControl label="Captions" options={CAPTION_STYLE_CHOICES} value={style.captions} onChange={(captions) => change({ captions })} />
            </SettingsRow>
            {captionsOn && (
              <SettingsRow title="Caption size">
                <SegmentedControl label="Caption size" options={CAPTION_SIZES} value={style.captionSize} onChange={(captionSize) => change({ captionSize })} />
              </SettingsRow>
            )}
            {captionsOn && style.captions !== "subtitle" && (
              <SettingsRow title="Caption position">
                <SegmentedControl label="Caption position" options={CAPTION_PLACES} value={style.captionPlace} onChange={(captionPlace) => change({ captionPlace })} />
              </SettingsRow>
            )}
          </div>
          <SettingsRow
            title="Logo"
            note={hasLogo ? (logoFailed ? <span className="text-red-500">{logoMissingText(fileName(style.logo))}</span> : fileName(style.logo)) : null}
            control={
              <span className="flex gap-2">
                <SmallButton onClick={() => void chooseLogo()}>{hasLogo ? "Choose another" : "Choose a logo"}</SmallButton>
                {hasLogo && <SmallButton onClick={() => change({ logo: "" })}>Remove</SmallButton>}
              </span>
            }
          >
            {logoUrl && <img src={logoUrl} alt="" hidden onError={() => setLogoFailed(true)} onLoad={() => setLogoFailed(false)} />}
          </SettingsRow>
          {hasLogo && (
            <SettingsRow title="Logo corner">
              <SegmentedControl label="Logo corner" options={CORNER_CHOICES} value={style.logoCorner} onChange={(logoCorner) => change({ logoCorner })} />
            </SettingsRow>
          )}
          {hasLogo && style.logoCorner !== "off" && (
            <SettingsRow title="Logo size">
              <SegmentedControl label="Logo size" options={LOGO_SIZES} value={style.logoSize} onChange={(logoSize) => change({ logoSize })} />
            </SettingsRow>
          )}
          <SettingsRow heading="End of the clip" title="End card" note={cardWithoutLogo ? "Needs a logo." : null}>
            <SegmentedControl label="End card" options={END_CARDS} value={style.endCard} onChange={(endCard) => change({ endCard })} />
            {style.endCard === "subscribe" && (
              <label className="mt-2 block text-xs">
                <span className="mb-1 block opacity-70">What it says</span>
                <CommitField
                  value={style.endText}
                  label="What it says"
                  placeholder={END_TEXT_SHOWN}
                  maxLength={END_TEXT_MAX}
                  onCommit={(endText) => {
                    if (endText !== style.endText) change({ endText });
                  }}
                />
              </label>
            )}
          </SettingsRow>
          <SettingsRow heading="Colour" title="Highlight colour" note="The word being said">
            <HighlightSwatches value={style.highlight} onChange={(highlight) => change({ highlight })} />
          </SettingsRow>
          <SettingsRow title="Progress bar" control={<Switch label="Progress bar" checked={style.progressBar} onChange={(progressBar) => change({ progressBar })} />} />
          <SaveFailure text={failure} />
        </div>
        <div className="w-[196px] shrink-0 space-y-2">
          {style.endCard !== "none" && (
            <SegmentedControl
              label="What the preview shows"
              options={[
                { value: "clip", label: "Clip" },
                { value: "card", label: "End card" },
              ]}
              value={shownFace}
              onChange={setFace}
            />
          )}
          <div className="overflow-hidden rounded-lg">
            <ClipPreview style={style} aspect={0.5625} width={PREVIEW_WIDTH} proxyPath={null} startS={0} endS={1.2} still={0.5} words={SAMPLE} title="Your line over the opening" showCard={shownFace === "card"} bare />
          </div>
          {shownFace === "card" && cardWithoutLogo && <p className="text-xs opacity-70">Add a logo to see its card.</p>}
        </div>
      </div>
    </div>
  );
}
