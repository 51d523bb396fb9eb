// The Hook tab: the line over the clip's opening, typed or taken from Tovu's, where it
// sits and whether it shows.
import { useTypedText } from "../../core/hooks";
import type { AskState } from "../../stores/clips";
import { HOOK_PLACES, type ClipStyle } from "../../stores/clipStyle";
import { SegmentedControl } from "../ChoiceRows";
import { useAsk } from "./useAsk";
import { HOOK_MAX, hookChoices, typedTitle, writeLinesLabel, type EditorClip } from "./clipEditor";
import { aiCostLabel } from "../account/credits";
import { SwitchRow } from "../style";
import type { ClipChange } from "./editorProps";

export interface HookTabProps {
  clip: EditorClip;
  style: ClipStyle;
  aiOn: boolean;
  ownKey: boolean;
  editable: boolean;
  onEdit: (change: ClipChange) => Promise<void>;
  onStyle: (patch: Partial<ClipStyle>) => void;
  onSuggest: () => Promise<void>;
  /** The ask as the clip's owner keeps it. */
  asking?: AskState;
}

export function HookTab(p: HookTabProps) {
  const title = p.clip.title ?? "";
  // What the user is typing is theirs: a line landing meanwhile (Tovu's, an answer) does not replace it.
  const { text: typed, type, leave: left, reset } = useTypedText(title);
  const { busy: writing, failure, run: suggest } = useAsk(p.onSuggest, p.asking);
  const choices = hookChoices(p.clip);
  const write = writeLinesLabel(p.clip, p.aiOn);

  const leave = () => {
    left();
    const next = typedTitle(typed, title);
    if (next !== null) void p.onEdit({ title: next });
  };

  return (
    <div data-testid="hook-tab" className="flex flex-col gap-4 py-3">
      <label className="flex flex-col gap-1 text-sm">
        <span className="font-semibold">Type the line as it will appear</span>
        <input
          type="text"
          value={typed}
          aria-label="Type the line as it will appear"
          maxLength={HOOK_MAX}
          placeholder="Write a line for this clip"
          disabled={!p.editable}
          onChange={(e) => type(e.target.value)}
          onBlur={leave}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
            else if (e.key === "Escape") {
              e.stopPropagation();
              reset();
              const input = e.currentTarget;
              requestAnimationFrame(() => input.blur());
            }
          }}
          className="rounded-lg border border-line bg-transparent px-3 py-2"
        />
      </label>
      {choices.length > 0 && (
        <div className="flex flex-col gap-1 text-sm">
          <span className="font-semibold">Or take one of Tovu's</span>
          {choices.map((line) => (
            <button
              key={line}
              type="button"
              disabled={!p.editable}
              aria-pressed={line === title.trim()}
              onClick={() => line !== title.trim() && void p.onEdit({ title: line })}
              className={`rounded-lg border border-line px-3 py-2 text-left ${line === title.trim() ? "" : "opacity-60"}`}
            >
              {line}
            </button>
          ))}
        </div>
      )}
      {write && (
        <div className="flex flex-col items-start gap-1 text-sm">
          <button type="button" disabled={writing || !p.editable} onClick={() => void suggest()} className="rounded-full border border-accent px-3 py-1 text-accent disabled:opacity-40">
            {writing ? "Writing…" : write}
          </button>
          <span className="text-xs opacity-70">Tovu AI reads this clip's words, {aiCostLabel(p.ownKey)}.</span>
        </div>
      )}
      {!p.aiOn && choices.length === 0 && <p className="text-xs opacity-70">Tovu's lines need Tovu AI. You can still type your own.</p>}
      {failure && (
        <p role="alert" className="text-sm text-red-500">
          {failure}
        </p>
      )}
      <div className="flex flex-col gap-2 text-sm">
        <span className="font-semibold">Where it sits</span>
        <fieldset disabled={!p.style.hook} className="disabled:opacity-40">
          <SegmentedControl
          label="Where it sits"
          options={HOOK_PLACES}
          value={p.style.hookPlace === "middle" ? "middle" : "top"}
          onChange={(hookPlace) => p.onStyle({ hookPlace })}
          />
        </fieldset>
        <SwitchRow label="Line over the opening" note="On or off for every clip" checked={p.style.hook === true} onChange={(hook) => p.onStyle({ hook })} />
      </div>
    </div>
  );
}
