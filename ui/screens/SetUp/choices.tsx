// The small views of the Set up screen's panels: a row of choices and the panel around them.
import type { ReactNode } from "react";

export function Row<T extends string | number>({ label, options, value, onPick, refuse }: { label: string; options: { value: T; label: string; disabled?: boolean; title?: string }[]; value: T; onPick: (v: T) => void; refuse?: (v: T) => string | null }) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <span className="w-28 text-sm opacity-70">{label}</span>
      {options.map((o) => {
        const refusal = refuse?.(o.value) ?? null;
        return (
          <button
            key={String(o.value)}
            type="button"
            aria-pressed={o.value === value}
            disabled={o.disabled || refusal !== null}
            title={refusal ?? o.title}
            onClick={() => onPick(o.value)}
            className={`rounded-full border px-3 py-1 text-sm disabled:opacity-40 ${o.value === value ? "border-accent bg-accent text-white" : "border-line"}`}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}

export const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
export const YES_NO = [
  { value: "yes", label: "Yes" },
  { value: "no", label: "No" },
];

export function Panel({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div role="region" aria-label={title} className="flex flex-col gap-3 rounded-xl border border-line bg-ground/90 p-5">
      <h3 className="font-semibold">{title}</h3>
      {children}
    </div>
  );
}
