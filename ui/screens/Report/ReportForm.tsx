// The report being written: problem or idea, the message, the reply address, what goes with
// it (and the details on asking), a failure, and Cancel and Send.
import { detailsLine, KIND_TEXTS, MAX_MESSAGE, whatGoes } from "./reportRules";
import type { ReportState } from "./useReport";

export function ReportForm({ r, place }: { r: ReportState; place: string }) {
  const { kind, setKind, message, setMessage, email, setEmail, include, setInclude, details, setDetails, stage, failure, about, ai, errors, close, ready, send } = r;
  const texts = KIND_TEXTS[kind];
  const goingErrors = kind === "problem" && include ? errors.length : 0;
  return (
    <>
      <div role="radiogroup" aria-label="What this is" className="flex gap-2">
        {(["problem", "idea"] as const).map((k) => (
          <button
            key={k}
            type="button"
            role="radio"
            aria-checked={kind === k}
            onClick={() => setKind(k)}
            className={`rounded-full border px-3 py-1 text-sm ${kind === k ? "border-accent bg-accent text-white" : "border-line"}`}
          >
            {KIND_TEXTS[k].option}
          </button>
        ))}
      </div>
      <h2 className="font-display text-2xl">{texts.heading}</h2>
      <label className="flex flex-col gap-1 text-sm">
        <span>{texts.label}</span>
        <textarea
          value={message}
          maxLength={MAX_MESSAGE}
          rows={5}
          placeholder={texts.placeholder}
          onChange={(e) => setMessage(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
              e.preventDefault();
              void send();
            }
          }}
          className="rounded-lg border border-line bg-transparent p-2"
        />
      </label>
      <label className="flex flex-col gap-1 text-sm">
        <span>Your email address, if you'd like a reply</span>
        <input
          type="email"
          value={email}
          placeholder="Your email, if you'd like a reply"
          onChange={(e) => setEmail(e.target.value)}
          className="rounded-lg border border-line bg-transparent p-2"
        />
      </label>
      <p className="text-sm text-ink/70">
        {whatGoes(email, goingErrors)}{" "}
        <button type="button" aria-expanded={details} onClick={() => setDetails(!details)} className="underline">
          {details ? "Hide" : "See it"}
        </button>
      </p>
      {details && (
        <div data-testid="report-details" className="flex flex-col gap-2 rounded-lg border border-line p-3 text-sm">
          <p className="font-mono text-xs">{detailsLine(about, ai, place)}</p>
          {kind === "problem" && errors.length > 0 && (
            <>
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={include} onChange={(e) => setInclude(e.target.checked)} />
                Include what Tovu last tripped on
              </label>
              <ul className="list-disc pl-5 font-mono text-xs">
                {errors.map((text, i) => (
                  <li key={i}>{text}</li>
                ))}
              </ul>
            </>
          )}
          <p className="text-ink/70">No video, frames, transcript or file names. Kept 180 days.</p>
        </div>
      )}
      {failure && (
        <p role="alert" className="text-sm text-red-600">
          {failure}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={close} disabled={stage === "sending"} className="rounded-full px-4 py-2 disabled:opacity-40">
          Cancel
        </button>
        <button type="button" onClick={() => void send()} disabled={!ready} className="rounded-full bg-accent px-4 py-2 text-white disabled:opacity-40">
          {stage === "sending" ? "Sending…" : "Send"}
        </button>
      </div>
    </>
  );
}
