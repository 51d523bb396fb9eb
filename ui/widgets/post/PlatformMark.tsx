// The mark each post target is drawn with: Shorts wears the YouTube mark and Reels the
// Instagram one. Drawn here, small and plain, in each platform's own colour.
import type { ReactNode } from "react";
import { targetOf, type TargetKey } from "../../stores/postRules";

type Mark = "tiktok" | "youtube" | "instagram" | "facebook" | "linkedin" | "x";

/** The mark of a target: that of the platform it posts through, X its own. */
export const markOf = (key: TargetKey): Mark => (targetOf(key)?.platform as Mark | null | undefined) ?? "x";

const MARKS: Record<Mark, ReactNode> = {
  tiktok: (
    <>
      <rect width="24" height="24" rx="6" fill="#111111" />
      <path d="M13.2 5h2.4a3.6 3.6 0 0 0 3.2 3.2v2.4a6 6 0 0 1-3.2-1V14a4.6 4.6 0 1 1-4.6-4.6h.4v2.5a2.1 2.1 0 1 0 1.8 2.1z" fill="#25f4ee" transform="translate(-0.7 -0.5)" />
      <path d="M13.2 5h2.4a3.6 3.6 0 0 0 3.2 3.2v2.4a6 6 0 0 1-3.2-1V14a4.6 4.6 0 1 1-4.6-4.6h.4v2.5a2.1 2.1 0 1 0 1.8 2.1z" fill="#fe2c55" transform="translate(0.7 0.5)" />
      <path d="M13.2 5h2.4a3.6 3.6 0 0 0 3.2 3.2v2.4a6 6 0 0 1-3.2-1V14a4.6 4.6 0 1 1-4.6-4.6h.4v2.5a2.1 2.1 0 1 0 1.8 2.1z" fill="#ffffff" />
    </>
  ),
  youtube: (
    <>
      <rect x="1" y="4.5" width="22" height="15" rx="4.5" fill="#ff0000" />
      <path d="M10 8.6v6.8l5.8-3.4z" fill="#ffffff" />
    </>
  ),
  instagram: (
    <>
      <rect width="24" height="24" rx="6.5" fill="#e1306c" />
      <rect x="5" y="5" width="14" height="14" rx="4.2" fill="none" stroke="#ffffff" strokeWidth="1.8" />
      <circle cx="12" cy="12" r="3.3" fill="none" stroke="#ffffff" strokeWidth="1.8" />
      <circle cx="16.3" cy="7.7" r="1.1" fill="#ffffff" />
    </>
  ),
  facebook: (
    <>
      <circle cx="12" cy="12" r="12" fill="#1877f2" />
      <path d="M13.4 24v-8.6h2.8l.45-3.3H13.4V10c0-.95.3-1.6 1.65-1.6h1.7V5.5a22 22 0 0 0-2.5-.13c-2.5 0-4.2 1.5-4.2 4.3v2.4H7.3v3.3h2.75V24z" fill="#ffffff" />
    </>
  ),
  linkedin: (
    <>
      <rect width="24" height="24" rx="4" fill="#0a66c2" />
      <rect x="5" y="9.5" width="3" height="9" fill="#ffffff" />
      <circle cx="6.5" cy="6.5" r="1.75" fill="#ffffff" />
      <path d="M10.5 9.5h2.9v1.3c.45-.8 1.5-1.55 3.05-1.55 3 0 3.55 1.9 3.55 4.4v4.85h-3v-4.3c0-1.05-.05-2.35-1.45-2.35s-1.65 1.1-1.65 2.3v4.35h-3z" fill="#ffffff" />
    </>
  ),
  x: (
    <>
      <rect width="24" height="24" rx="6" fill="#111111" />
      <path d="M6.2 6h3.6l8 12h-3.6z" fill="#ffffff" />
      <path d="M16.6 6h1.6l-5.1 5.8-.85-1.2zM7.4 18h-1.6l5.15-5.85.85 1.2z" fill="#ffffff" />
    </>
  ),
};

/** A target's platform mark, beside its name (so it says nothing to a screen reader). */
export function PlatformMark({ target, size = 16 }: { target: TargetKey; size?: number }) {
  const mark = markOf(target);
  return (
    <svg data-mark={mark} aria-hidden="true" viewBox="0 0 24 24" width={size} height={size} className="shrink-0">
      {MARKS[mark]}
    </svg>
  );
}
