// A project's name, changed in place: a button showing the name that turns into a field.
// Enter or leaving the field saves, Escape cancels; only the first of them counts.
import { useLayoutEffect, useRef, useState } from "react";
import { displayName, MAX_NAME, nameToSave } from "../../stores/projectNames";

interface Props {
  name: string;
  fileName: string | null;
  editing: boolean;
  onEditing: (editing: boolean) => void;
  /** Saves the name ("" goes back to the file name); the field stays disabled until it settles. */
  onSave: (name: string) => Promise<unknown>;
  /** Whether a press on the name starts editing (the cards start it from their menu). */
  pressToEdit?: boolean;
  className?: string;
}

const widthOf = (text: string) => Math.min(40, Math.max(10, Array.from(text).length)) + 2;

export function ProjectNameField({ name, fileName, editing, onEditing, onSave, pressToEdit = true, className = "" }: Props) {
  const shown = displayName(name, fileName);
  const [text, setText] = useState(name);
  const [saving, setSaving] = useState(false);
  const ended = useRef(false);
  const input = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    if (!editing) return;
    ended.current = false;
    setText(name);
    input.current?.focus();
    input.current?.select();
  }, [editing]);

  const finish = (save: boolean) => {
    if (ended.current) return;
    ended.current = true;
    const wanted = save ? nameToSave(text, name, fileName) : null;
    if (wanted === null) return onEditing(false);
    setSaving(true);
    void onSave(wanted)
      .catch(() => undefined)
      .finally(() => {
        setSaving(false);
        onEditing(false);
      });
  };

  if (!editing) {
    const label = `${shown}. Rename`;
    if (!pressToEdit)
      return (
        <span title={shown} className={`block truncate ${className}`}>
          {shown}
        </span>
      );
    return (
      <button
        type="button"
        data-no-drag
        title={shown}
        aria-label={label}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          onEditing(true);
        }}
        className={`group/name flex min-w-0 max-w-full items-center gap-1.5 text-left ${className}`}
      >
        <span className="truncate">{shown}</span>
        <svg aria-hidden="true" viewBox="0 0 16 16" className="h-3.5 w-3.5 shrink-0 opacity-40 group-hover/name:opacity-80">
          <path d="M11.5 2.5l2 2L6 12l-3 1 1-3z" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinejoin="round" />
        </svg>
      </button>
    );
  }
  return (
    <input
      ref={input}
      data-no-drag
      aria-label="Project name"
      placeholder={fileName ?? ""}
      maxLength={MAX_NAME}
      spellCheck={false}
      disabled={saving}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key !== "Enter" && e.key !== "Escape") return;
        e.preventDefault();
        e.stopPropagation();
        finish(e.key === "Enter");
      }}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      style={{ width: `${widthOf(text)}ch` }}
      className={`min-w-0 rounded-md border border-accent bg-ground px-1.5 py-0.5 outline-none disabled:opacity-60 ${className}`}
    />
  );
}
