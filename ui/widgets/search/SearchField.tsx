// A search box with a magnifier: while it holds text it shows how many were found of how
// many and a clear button; Escape clears it, or leaves it when it is already empty.
import { useRef } from "react";

interface Props {
  placeholder: string;
  value: string;
  onChange: (text: string) => void;
  found: number;
  total: number;
  className?: string;
}

export function SearchField({ placeholder, value, onChange, found, total, className = "" }: Props) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <label className={`flex items-center gap-2 rounded-full border border-line px-4 py-2 ${className}`}>
      <svg aria-hidden="true" viewBox="0 0 16 16" className="h-4 w-4 shrink-0 opacity-60">
        <circle cx="7" cy="7" r="4.5" fill="none" stroke="currentColor" strokeWidth="1.6" />
        <path d="M10.5 10.5L14 14" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
      </svg>
      <input
        ref={input}
        type="search"
        aria-label={placeholder}
        placeholder={placeholder}
        spellCheck={false}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.preventDefault();
          e.stopPropagation();
          if (value) onChange("");
          else input.current?.blur();
        }}
        className="w-56 bg-transparent outline-none [&::-webkit-search-cancel-button]:hidden"
      />
      {value && (
        <>
          <span data-testid="search-count" className="shrink-0 text-xs opacity-60">
            {found} of {total}
          </span>
          <button
            type="button"
            aria-label="Clear the search"
            title="Clear (Esc)"
            onClick={() => {
              onChange("");
              input.current?.focus();
            }}
            className="shrink-0 px-1 opacity-60 hover:opacity-100"
          >
            ×
          </button>
        </>
      )}
    </label>
  );
}
