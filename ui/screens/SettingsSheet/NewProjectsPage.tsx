// The settings sheet's New projects page: what a new project's Set up starts from, and the
// engine options of every run in four blocks, one open at a time.
import { useEffect, useRef, useState, type ReactNode } from "react";
import * as settingsCommands from "../../commands/settings";
import type { Preferences, SettingsView } from "../../commands/settings";
import { errorText } from "../../core/format";
import { useStore } from "../../core/hooks";
import { clipStyleStore, FRAMINGS, SHAPES, STYLE_DEFAULTS } from "../../stores/clipStyle";
import { freshAnswers, readDefaults, saveDefaults, type ProjectDefaults } from "../../stores/projectAnswers";
import { CLIP_COUNTS, CUT_LENGTHS, PACES, type Make } from "../../stores/vocabulary";
import { ActionButton, CHANGED_TITLE, ExpandableSection, SettingsRow, Switch, SwitchRow, ToggleButton } from "../../widgets/style";
import {
  blockAsked, BLOCKS, changedIn, CHOICE_ROWS, choicesWith, clipsSummary, cutSummary, FEATURING_NOTE, FOCUS_CHOICES, isChanged,
  KIND_PLURALS, languageNote, languagesOffered, LatestSend, looksSummary, outputSummary, paceOf, readAdvanced, resetBlock,
  SAVE_FAILED, SCROLL_AFTER_MS, stillsOf, stillsPreferences, joinsOf, toggleBlock, toggleKind, typedLength,
  type Advanced, type BlockKey, type ChoiceKey, type ChoiceValue, type SettingsPageProps,
} from "./newProjects";
import { SHAPE } from "../../core/contract";

const MAKE_CHOICES: { value: Make | null; label: string }[] = [
  { value: null, label: "Let Tovu decide" },
  { value: "clips", label: "Clips" },
  { value: "cut", label: "A highlight" },
  { value: "both", label: "Both" },
];
const CLIP_LENGTH_CHOICES = [
  { value: "auto", label: "Auto" },
  { value: "30s", label: "Under 30s" },
  { value: "60s", label: "Under 60s" },
  { value: "90s", label: "Under 90s" },
];
const JOIN_CHOICES = [
  { value: "cut", label: "Cuts" },
  { value: "fade", label: "Fades" },
];
const STILL_CHOICES = [
  { value: 0, label: "No stills" },
  { value: 6, label: "6 stills" },
  { value: 12, label: "12 stills" },
  { value: 24, label: "24 stills" },
];
const COUNT_CHOICES = CLIP_COUNTS.map((c) => ({ value: c.value, label: c.label === "auto" ? "Auto" : c.label }));
const LENGTH_ROWS: ChoiceKey[] = ["leadIn", "leadOut", "fadeLength"];

function Chips<T>({ label, choices, value, onPick }: { label: string; choices: { value: T; label: string }[]; value: T; onPick: (v: T) => void }) {
  return (
    <div role="group" aria-label={label} className="flex flex-wrap gap-1.5">
      {choices.map((c) => (
        <ToggleButton key={c.label} pressed={c.value === value} onClick={() => onPick(c.value)}>
          {c.label}
        </ToggleButton>
      ))}
    </div>
  );
}

function Dot({ on }: { on: boolean }) {
  if (!on) return null;
  return <span title={CHANGED_TITLE} aria-label={CHANGED_TITLE} className="ml-2 inline-block h-1.5 w-1.5 rounded-full bg-accent align-middle" />;
}

function Row<T>({ title, note, choices, value, onPick, dot = false, children }: {
  title: string; note?: ReactNode; choices: { value: T; label: string }[]; value: T; onPick: (v: T) => void; dot?: boolean; children?: ReactNode;
}) {
  return (
    <SettingsRow title={<>{title}<Dot on={dot} /></>} note={note}>
      <Chips label={title} choices={choices} value={value} onPick={onPick} />
      {children}
    </SettingsRow>
  );
}

function SwitchWithDot({ label, note, checked, dot, onChange, children }: {
  label: string; note?: string; checked: boolean; dot: boolean; onChange: (on: boolean) => void; children?: ReactNode;
}) {
  return (
    <SettingsRow title={<>{label}<Dot on={dot} /></>} note={note} control={<Switch label={label} checked={checked} onChange={onChange} />}>
      {children}
    </SettingsRow>
  );
}

/** A lead or fade length typed in: taken when the field is left with text in it, or on Enter. */
function LengthField({ label, onLength }: { label: string; onLength: (s: number) => void }) {
  const [text, setText] = useState("");
  const take = () => {
    if (!text.trim()) return;
    const s = typedLength(text);
    if (s === null) return;
    setText("");
    onLength(s);
  };
  return (
    <input
      type="text"
      aria-label={`${label}, another length`}
      placeholder="e.g. 0.7s"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={take}
      onKeyDown={(e) => {
        if (e.key === "Enter") take();
      }}
      className="mt-1.5 w-24 rounded border border-line bg-transparent px-2 py-0.5 text-sm"
    />
  );
}

export function NewProjectsPage({ settings, onSettings, openBlock, onPage }: SettingsPageProps) {
  const styleState = useStore(clipStyleStore);
  const [open, setOpen] = useState<BlockKey | null>(() => blockAsked(openBlock));
  const [advancedShown, setAdvancedShown] = useState<Advanced | null>(null);
  const [advancedError, setAdvancedError] = useState<string | null>(null);
  const [prefsShown, setPrefsShown] = useState<Preferences>({});
  const [prefsError, setPrefsError] = useState<{ text: string; at: string } | null>(null);
  const [, setDefaultsSaved] = useState<ProjectDefaults | null>(null);
  const advancedSend = useRef(new LatestSend()).current;
  const prefsSend = useRef(new LatestSend()).current;
  const blocks = useRef<Partial<Record<BlockKey, HTMLDivElement | null>>>({});

  useEffect(() => {
    void clipStyleStore.loadStyles();
  }, []);

  // Opened for an advanced section: that block comes into view once the page has settled.
  useEffect(() => {
    const asked = blockAsked(openBlock);
    setOpen(asked);
    if (!asked) return;
    const timer = setTimeout(() => blocks.current[asked]?.scrollIntoView({ block: "start", behavior: "smooth" }), SCROLL_AFTER_MS);
    return () => clearTimeout(timer);
  }, [openBlock]);

  const view: SettingsView = { ...settings, ...prefsShown };
  const advanced = advancedShown ?? readAdvanced(settings.advanced);
  const clip = styleState.clipStyle ?? { ...STYLE_DEFAULTS, ...(settings.clipStyle ?? {}) };
  const fresh = freshAnswers(view);
  const stored = readDefaults();
  const kinds = stored.kinds?.length ? stored.kinds : [fresh.kind];
  const make = stored.madeChosen ? (stored.make ?? null) : null;

  const readAgain = () => void settingsCommands.settings().then(onSettings, () => undefined);

  const changeAdvanced = (patch: Partial<Advanced>) => {
    const next = { ...advanced, ...patch };
    setAdvancedShown(next);
    setAdvancedError(null);
    void advancedSend.send(
      () => settingsCommands.setAdvanced({ ...next }),
      (answer) => {
        setAdvancedShown(null);
        onSettings(answer);
      },
      (failure) => {
        setAdvancedShown(null);
        setAdvancedError(SAVE_FAILED(errorText(failure)));
        readAgain();
      },
    );
  };

  /** Saves preferences; a failure shows at the rows named by `at`. */
  const changePrefs = (patch: Preferences, at = "rows") => {
    setPrefsShown((shown) => ({ ...shown, ...patch }));
    setPrefsError(null);
    void prefsSend.send(
      () => settingsCommands.setPreferences(patch),
      (answer) => {
        setPrefsShown({});
        onSettings(answer);
      },
      (failure) => {
        setPrefsShown({});
        setPrefsError({ text: SAVE_FAILED(errorText(failure)), at });
        readAgain();
      },
    );
  };

  const changeDefaults = (patch: ProjectDefaults) => setDefaultsSaved(saveDefaults(view, patch));
  const changeClip = (patch: Record<string, unknown>) => {
    // Before the store has read the styles, the change goes over the style these settings hold.
    if (!clipStyleStore.get().clipStyle) clipStyleStore.applySettings(view);
    void clipStyleStore.changeClipStyle(patch);
  };

  const advancedRow = (key: ChoiceKey, note?: ReactNode, children?: ReactNode) => {
    const row = CHOICE_ROWS[key];
    return (
      <Row
        key={key}
        title={row.title}
        note={note ?? ("note" in row ? row.note : undefined)}
        choices={choicesWith(key, advanced[key] as ChoiceValue)}
        value={advanced[key] as ChoiceValue}
        onPick={(value) => changeAdvanced({ [key]: value })}
        dot={isChanged(advanced, key)}
      >
        {children}
      </Row>
    );
  };
  const lengthRow = (key: ChoiceKey) =>
    advancedRow(key, undefined, <LengthField label={CHOICE_ROWS[key].title} onLength={(s) => changeAdvanced({ [key]: s })} />);

  const section = (key: BlockKey, summaryText: string, children: ReactNode) => {
    const block = BLOCKS.find((b) => b.key === key)!;
    return (
      <div key={key} ref={(el) => void (blocks.current[key] = el)} data-block={key}>
        <ExpandableSection
          title={block.title}
          summary={summaryText}
          open={open === key}
          onToggle={() => setOpen((o) => toggleBlock(o, key))}
          changed={changedIn(key, advanced)}
          onReset={block.resets.length ? () => changeAdvanced(resetBlock(key, advanced)) : undefined}
        >
          {children}
        </ExpandableSection>
      </div>
    );
  };

  const failureAt = (at: string) =>
    prefsError?.at === at ? (
      <p role="alert" className="text-sm text-red-500">
        {prefsError.text}
      </p>
    ) : null;

  const lang = languageNote(view, clip.language);
  const framed = clip.format === SHAPE.tall || clip.format === SHAPE.square;
  const pace = paceOf(view.defaultPace);

  return (
    <div className="space-y-1" data-testid="new-projects-page">
      <Row title="Usually make" choices={MAKE_CHOICES} value={make} onPick={(v) => changeDefaults(v === null ? { madeChosen: false } : { make: v })} />
      <Row title="Clip length" choices={CLIP_LENGTH_CHOICES} value={clip.length} onPick={(length) => changeClip({ length })} />
      <Row title="Highlight length" choices={CUT_LENGTHS} value={view.defaultLength || "auto"} onPick={(defaultLength) => changePrefs({ defaultLength })} />
      <Row title="Between moments" choices={JOIN_CHOICES} value={joinsOf(view.defaultJoins)} onPick={(defaultJoins) => changePrefs({ defaultJoins })} />
      <Row title="Stills" choices={STILL_CHOICES} value={stillsOf(view.defaultOutput, view.defaultStills)} onPick={(n) => changePrefs(stillsPreferences(n))} />
      {failureAt("rows")}

      <div className="pt-3 text-[11px] font-semibold uppercase tracking-wide opacity-60">Listening</div>
      <SwitchRow
        label="Transcribe speech"
        note="For highlights. Clips always need the words, so they listen either way. Downloads about 460MB the first time."
        checked={!!view.transcribe}
        onChange={(transcribe) => changePrefs({ transcribe }, "listening")}
      />
      <SwitchRow
        label="Cut ums and long pauses"
        note={view.tightenClips ? "From each clip Tovu finds. Any of them can be put back in the clip's words." : "Clips are found as they were said"}
        checked={!!view.tightenClips}
        onChange={(tightenClips) => changePrefs({ tightenClips }, "listening")}
      />
      {failureAt("listening")}

      <div className="pt-3">
        {section(
          "looks",
          looksSummary(fresh.focus, advanced),
          <>
            <SettingsRow title="Usually film" note="Pick all that apply.">
              <div role="group" aria-label="Usually film" className="flex flex-wrap gap-1.5">
                {KIND_PLURALS.map((k) => (
                  <ToggleButton key={k.value} pressed={kinds.includes(k.value)} onClick={() => changeDefaults({ kinds: toggleKind(kinds, k.value) })}>
                    {k.label}
                  </ToggleButton>
                ))}
              </div>
            </SettingsRow>
            <Row title="Pick" choices={FOCUS_CHOICES} value={fresh.focus} onPick={(focus) => changeDefaults({ focus })} />
            {advancedRow("picky")}
            <SwitchWithDot label="New moments each time" checked={advanced.vary} dot={isChanged(advanced, "vary")} onChange={(vary) => changeAdvanced({ vary })} />
            {advancedRow("featuring", advanced.featuring === "mostly" ? FEATURING_NOTE : undefined)}
          </>,
        )}
        {section(
          "clips",
          clipsSummary({ count: fresh.count, format: clip.format, language: clip.language, hook: clip.hook }),
          <>
            <Row title="How many clips" choices={COUNT_CHOICES} value={fresh.count} onPick={(count) => changeDefaults({ count })} />
            <Row title="Shape" choices={SHAPES.map((s) => ({ value: s, label: s }))} value={clip.format} onPick={(format) => changeClip({ format })} />
            {framed && <Row title="What the frame follows" choices={FRAMINGS} value={clip.frame} onPick={(frame) => changeClip({ frame })} />}
            <Row
              title="Caption language"
              note={lang.text}
              choices={languagesOffered(view, clip.language)}
              value={clip.language}
              onPick={(language) => changeClip({ language })}
            >
              {lang.action && (
                <div className="pt-1.5">
                  {lang.action === "turn-on" ? (
                    <ActionButton onClick={() => changePrefs({ useApi: true }, "language")}>Turn it on</ActionButton>
                  ) : (
                    <ActionButton onClick={() => onPage("ai")}>Set it up</ActionButton>
                  )}
                </div>
              )}
            </Row>
            {failureAt("language")}
            <SwitchRow label="Line over the opening" checked={clip.hook} onChange={(hook) => changeClip({ hook })} />
          </>,
        )}
        {section(
          "cut",
          cutSummary(pace, advanced),
          <>
            <Row title="Moment pace" note="How long each moment in a highlight runs" choices={PACES} value={pace} onPick={(defaultPace) => changePrefs({ defaultPace }, "pace")} />
            {failureAt("pace")}
            {advancedRow("format")}
            {advancedRow("size")}
            <SwitchWithDot
              label="Captions in the picture"
              note="Turns on transcription (about 460MB the first time)."
              checked={advanced.captions}
              dot={isChanged(advanced, "captions")}
              onChange={(captions) => changeAdvanced({ captions })}
            >
              <ActionButton onClick={() => onPage("brand", "captions")}>Change the look in Brand</ActionButton>
            </SwitchWithDot>
            {LENGTH_ROWS.map(lengthRow)}
          </>,
        )}
        {section("output", outputSummary(advanced), <>{advancedRow("quality")}{advancedRow("sound")}</>)}
      </div>
      {advancedError && (
        <p role="alert" className="text-sm text-red-500">
          {advancedError}
        </p>
      )}
    </div>
  );
}
