// The settings sheet's New projects page: what a new project's Set up starts from, and the
// engine options of every run in four blocks, one open at a time.
import type { ReactNode } from "react";
import { FRAMINGS, SHAPES } from "../../stores/clipStyle";
import { CLIP_COUNTS, CUT_LENGTHS, PACES, type Make } from "../../stores/vocabulary";
import { ActionButton, ExpandableSection, SaveFailure, SettingsRow, SwitchRow, ToggleButton } from "../../widgets/style";
import {
  BLOCKS, changedIn, CHOICE_ROWS, choicesWith, clipsSummary, cutSummary, FEATURING_NOTE, FOCUS_CHOICES, isChanged, KIND_PLURALS, languagesOffered,
  looksSummary, outputSummary, resetBlock, stillsOf, stillsPreferences, joinsOf, toggleBlock, toggleKind,
  type BlockKey, type ChoiceKey, type ChoiceValue, type SettingsPageProps,
} from "./newProjects";
import { LengthField, Row, SwitchWithDot } from "./newProjectsRows";
import { useNewProjects } from "./useNewProjects";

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

export function NewProjectsPage({ settings, openBlock, onPage }: SettingsPageProps) {
  const { open, setOpen, blocks, view, advanced, clip, fresh, kinds, make, prefsError, advancedError, changeAdvanced, changePrefs, changeDefaults, changeClip, lang, framed, pace } =
    useNewProjects({ settings, openBlock });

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

  const failureAt = (at: string) => <SaveFailure text={prefsError?.at === at ? prefsError.text : null} />;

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
            <Row title="Shape" choices={SHAPES.map((s) => ({ value: s, label: s }))} value={clip.format} onPick={(format) => changeClip({ format }, "clips")} />
            {framed && <Row title="What the frame follows" choices={FRAMINGS} value={clip.frame} onPick={(frame) => changeClip({ frame }, "clips")} />}
            <Row
              title="Caption language"
              note={lang.text}
              choices={languagesOffered(view, clip.language)}
              value={clip.language}
              onPick={(language) => changeClip({ language }, "language")}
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
            <SwitchRow label="Line over the opening" checked={clip.hook} onChange={(hook) => changeClip({ hook }, "clips")} />
            {failureAt("clips")}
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
      <SaveFailure text={advancedError} />
    </div>
  );
}
