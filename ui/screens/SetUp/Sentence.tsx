// The Set up sentence: each choice a word that opens its panel.
import type { ReactNode } from "react";
import type { ProjectAnswers } from "../../stores/projectAnswers";
import { makesCut } from "../../stores/vocabulary";
import { castWord, joinerBefore, kindWord, type SentenceItem, type WordKey } from "./setUp";

function Word({ k, open, onOpen, children, title, struck, nudging }: { k: WordKey; open: WordKey | null; onOpen: (k: WordKey) => void; children: ReactNode; title?: string; struck?: boolean; nudging?: boolean }) {
  return (
      <button
        type="button"
        data-word={k}
        title={title}
        aria-expanded={open === k}
        data-nudge={nudging ? "true" : undefined}
        onClick={() => onOpen(k)}
        className={`underline decoration-accent decoration-2 underline-offset-8 ${open === k ? "text-accent" : ""} ${struck ? "line-through opacity-50" : ""} ${nudging ? "animate-[tovu-nudge_2400ms_ease-in-out] motion-reduce:animate-none" : ""}`}
      >
        {children}
      </button>
    );
  }

  export interface SentenceProps {
    answers: ProjectAnswers;
    items: SentenceItem[];
    focus: { text: string; title?: string };
    guessing: boolean;
    picked: number;
    castLabel: string;
    openWord: WordKey | null;
    toggleWord: (k: WordKey) => void;
    /** The underlined words nudge, the first time the screen shows. */
    nudging?: boolean;
  }

  export function Sentence({ answers, items, focus, guessing, picked, castLabel, openWord, toggleWord, nudging = false }: SentenceProps) {
    return (
    <p data-testid="setup-sentence" className="font-display text-5xl uppercase leading-tight">
      Find{" "}
      <Word k="focus" open={openWord} onOpen={toggleWord} nudging={nudging} title={focus.title}>
        {focus.text}
      </Word>{" "}
      in this{" "}
      <Word k="kind" open={openWord} onOpen={toggleWord} nudging={nudging}>
        {kindWord(answers.kind, guessing)}
      </Word>
      ,
      {makesCut(answers.make) && (
        <>
          {" featuring "}
          <Word k="cast" open={openWord} onOpen={toggleWord} nudging={nudging}>
            {castWord(answers, picked, castLabel)}
          </Word>
          ,
        </>
      )}
      {" and make "}
      {items.map((item, i) => (
        <span key={item.key}>
          {joinerBefore(i, items.length)}
          <Word k={item.key} open={openWord} onOpen={toggleWord} nudging={nudging} struck={!item.on}>
            {item.text}
          </Word>
        </span>
      ))}
      .
    </p>
  );
}
