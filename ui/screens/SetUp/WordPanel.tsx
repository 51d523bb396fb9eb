// The panel of the word being changed in the Set up sentence.
import type { Dispatch, SetStateAction } from "react";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import type { SettingsView } from "../../stores/settings";
import {
  CLIP_COUNTS, CLIP_LENGTHS, CLIP_SHAPES, CUT_SHAPES, fitLength, focusesFor, KINDS, makesClips, makesCut, OWN_WORDS_EXAMPLES, PACES,
  SET_UP_CAPTIONS, type Kind,
} from "../../stores/vocabulary";
import { PeoplePicker } from "../People/PeoplePicker";
import type { usePeopleCast } from "../People/peopleCast";
import { capital, Panel, Row, YES_NO } from "./choices";
import { cutLengthChoices, NEEDS_ONE, peopleWarning, switchItem, type WordKey } from "./setUp";
import { SHAPE } from "../../core/contract";

type PeopleCast = ReturnType<typeof usePeopleCast>;

export interface WordPanelProps {
  openWord: WordKey | null;
  answers: ProjectAnswers;
  setAnswers: Dispatch<SetStateAction<ProjectAnswers>>;
  pick: (key: keyof ProjectAnswers, value: unknown) => void;
  settings: SettingsView | null;
  ai: boolean;
  hasKey: boolean;
  onUseApi: (on: boolean) => Promise<void>;
  saveNote: string | null;
  cast: PeopleCast["cast"];
  castView: PeopleCast["view"];
  showAt: (tS: number) => void;
  durationS: number;
}

export function WordPanel({ openWord, answers, setAnswers, pick, settings, ai, hasKey, onUseApi: setUseApi, saveNote, cast, castView, showAt, durationS }: WordPanelProps) {
  const refuseOff = (item: "clips" | "cut") => (v: string) => (v === "no" && switchItem(answers.make, item, false) === null ? NEEDS_ONE : null);
  switch (openWord) {
    case "focus":
      return (
        <Panel title="What should Tovu look for?">
          <Row
            label=""
            options={focusesFor(answers.kind).map((f) => ({ value: f.value, label: capital(f.label) }))}
            value={ai && answers.describe.trim() ? "\u0000" : answers.focus}
            onPick={(v) => setAnswers((a) => ({ ...a, focus: v, describe: "" }))}
          />
          <input
            type="text"
            value={answers.describe}
            disabled={!hasKey}
            placeholder={hasKey ? "or type your own" : "or say it in your own words, with Tovu AI"}
            title={hasKey ? `For example: ${OWN_WORDS_EXAMPLES[answers.kind]}` : "Your own words need Tovu AI"}
            onChange={(e) => setAnswers((a) => ({ ...a, describe: e.target.value.replace(/[\r\n]+/g, " ") }))}
            onKeyDown={(e) => e.key === "Enter" && e.preventDefault()}
            className="w-full rounded-lg border border-line bg-transparent px-3 py-2"
          />
          {hasKey && (
            <label className="flex items-center gap-2 text-sm" title={ai ? "Your own words are read by Tovu AI" : "Your own words need Tovu AI"}>
              <input type="checkbox" role="switch" checked={!!settings?.useApi} onChange={(e) => void setUseApi(e.target.checked)} />
              Use Tovu AI
            </label>
          )}
          {saveNote && <p role="alert">{saveNote}</p>}
          {!(ai && answers.describe.trim()) && focusesFor(answers.kind).find((f) => f.value === answers.focus)?.note && (
            <p className="text-sm opacity-70">{focusesFor(answers.kind).find((f) => f.value === answers.focus)?.note}</p>
          )}
          {!hasKey && <p className="text-sm opacity-70">Looking for what you describe needs Tovu AI.</p>}
          {peopleWarning(answers, ai) && <p className="text-sm">{peopleWarning(answers, ai)}</p>}
        </Panel>
      );
    case "kind":
      return (
        <Panel title="What kind of video is this?">
          <Row label="" options={KINDS.map((k) => ({ value: k.value, label: capital(k.label) }))} value={answers.kind} onPick={(v) => pick("kind", v as Kind)} />
        </Panel>
      );
    case "cast":
      return (
        <Panel title="Who is it about?">
          <PeoplePicker
            cast={cast}
            view={castView}
            featuring={answers.featuring || "mostly"}
            onFeaturing={(v) => pick("featuring", v)}
            onShow={showAt}
            noPeople={!!answers.noPeople}
            onNoPeople={(on) => pick("noPeople", on)}
            arrow={!!answers.mark}
            onArrow={(on) => pick("mark", on)}
            arrowNote={answers.cutShape !== SHAPE.source ? `The arrow is only drawn on a highlight made as shot. This one is ${CUT_SHAPES.find((s) => s.value === answers.cutShape)?.label ?? answers.cutShape}.` : null}
          />
        </Panel>
      );
    case "clips":
      return (
        <Panel title="Clips to post">
          <Row label="Make this" options={YES_NO} value={makesClips(answers.make) ? "yes" : "no"} refuse={refuseOff("clips")} onPick={(v) => pick("make", switchItem(answers.make, "clips", v === "yes"))} />
          {makesClips(answers.make) && (
            <>
              <Row label="Each" options={CLIP_LENGTHS.map((l) => ({ value: l.value, label: capital(l.label) }))} value={answers.length} onPick={(v) => pick("length", v)} />
              <Row label="How many" options={CLIP_COUNTS.map((c) => ({ value: c.value, label: capital(c.label) }))} value={answers.count} onPick={(v) => pick("count", v)} />
              <Row label="Shape" options={CLIP_SHAPES.map((s) => ({ value: s.value, label: s.value }))} value={answers.shape} onPick={(v) => pick("shape", v)} />
              <Row label="Captions" options={SET_UP_CAPTIONS.map((c) => ({ value: c.value, label: c.label }))} value={answers.captions} onPick={(v) => pick("captions", v)} />
            </>
          )}
        </Panel>
      );
    case "cut":
      return (
        <Panel title="The highlight">
          <Row label="Make this" options={YES_NO} value={makesCut(answers.make) ? "yes" : "no"} refuse={refuseOff("cut")} onPick={(v) => pick("make", switchItem(answers.make, "cut", v === "yes"))} />
          {makesCut(answers.make) && (
            <>
              <Row
                label="Length"
                options={cutLengthChoices(durationS).map((c) => ({ ...c, title: c.disabled ? "Longer than the video" : undefined }))}
                value={fitLength(answers.cutLength, durationS)}
                onPick={(v) => pick("cutLength", v)}
              />
              <Row label="Joined with" options={[{ value: "cut", label: "Cuts" }, { value: "fade", label: "Fades" }]} value={answers.joins} onPick={(v) => pick("joins", v)} />
              <Row label="Shape" options={CUT_SHAPES.map((s) => ({ value: s.value, label: s.value === SHAPE.source ? "As shot" : s.value }))} value={answers.cutShape} onPick={(v) => pick("cutShape", v)} />
              <Row label="Pace" options={PACES} value={answers.pace || settings?.defaultPace || "auto"} onPick={(v) => pick("pace", v)} />
            </>
          )}
        </Panel>
      );
    case "stills":
      return (
        <Panel title="Stills">
          <Row label="Make this" options={YES_NO} value={answers.stills > 0 ? "yes" : "no"} onPick={(v) => pick("stills", v === "yes" ? 12 : 0)} />
          {answers.stills > 0 && <Row label="How many" options={[6, 12, 24].map((n) => ({ value: n, label: String(n) }))} value={answers.stills} onPick={(v) => pick("stills", v)} />}
        </Panel>
      );
    default:
      return null;
  }
}
