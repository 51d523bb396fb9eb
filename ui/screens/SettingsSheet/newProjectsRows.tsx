// The rows of the New projects page: chips of choices with the changed dot, a switch with
// the dot, and a field for a lead or fade length of the user's own.
import { useState, type ReactNode } from "react";
import { CHANGED_TITLE, SettingsRow, Switch, ToggleButton } from "../../widgets/style";
import { typedLength } from "./newProjects";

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

export function Row<T>({ title, note, choices, value, onPick, dot = false, children }: {
  title: string; note?: ReactNode; choices: { value: T; label: string }[]; value: T; onPick: (v: T) => void; dot?: boolean; children?: ReactNode;
}) {
  return (
    <SettingsRow title={<>{title}<Dot on={dot} /></>} note={note}>
      <Chips label={title} choices={choices} value={value} onPick={onPick} />
      {children}
    </SettingsRow>
  );
}

export function SwitchWithDot({ label, note, checked, dot, onChange, children }: {
  label: string; note?: string; checked: boolean; dot: boolean; onChange: (on: boolean) => void; children?: ReactNode;
}) {
  return (
    <SettingsRow title={<>{label}<Dot on={dot} /></>} note={note} control={<Switch label={label} checked={checked} onChange={onChange} />}>
      {children}
    </SettingsRow>
  );
}

/** A lead or fade length typed in: taken when the field is left with text in it, or on Enter. */
export function LengthField({ label, onLength }: { label: string; onLength: (s: number) => void }) {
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
