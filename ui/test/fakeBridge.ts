// A stand-in for the window's bridge in tests: scripted command answers, events fired by
// hand, and the open dialog's answer set by the test.
import type { NativeBridge, NativeEvent, OpenDialogOptions } from "../core/bridge";

type Handler = (e: NativeEvent<unknown>) => void;

/** A failed call as the window's bridge delivers it: an Error with the sentence and its kind. */
export const refusal = (kind: string, sentence: string): Error => Object.assign(new Error(sentence), { kind });
type Answer = (args: Record<string, unknown>) => unknown;

export class FakeBridge implements NativeBridge {
  calls: { command: string; args: Record<string, unknown> }[] = [];
  answers = new Map<string, Answer>();
  handlers = new Map<string, Set<Handler>>();
  dialogs: OpenDialogOptions[] = [];
  dialogAnswer: string | string[] | null = null;
  /** When set, the open dialog is refused with this failure. */
  dialogRefusal: unknown = null;
  /** When set, listen() waits for this promise before confirming. */
  listenGate: Promise<void> | null = null;

  answer(command: string, answer: Answer | unknown): this {
    this.answers.set(command, typeof answer === "function" ? (answer as Answer) : () => answer);
    return this;
  }

  fail(command: string, failure: unknown): this {
    this.answers.set(command, () => {
      throw failure;
    });
    return this;
  }

  async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    // Every page asks once, as it loads, what the engine runs: unless a test scripts the
    // answer, nothing runs, and the ask is not among the calls a test follows.
    if (command === "engine_job" && !this.answers.has(command)) return { running: false };
    this.calls.push({ command, args });
    if (command === "library_if_changed" && !this.answers.has(command) && this.answers.has("library")) return this.libraryIfChanged(args);
    const answer = this.answers.get(command);
    if (!answer) throw refusal("refused", `Tovu has no command named “${command}”.`);
    return await answer(args);
  }

  /** The window's rule over the scripted "library" answer: a page of it, after the entry `after` names and at most `limit`; the page's tag is its text. */
  private async libraryIfChanged(args: Record<string, unknown>): Promise<unknown> {
    const list = (await this.answers.get("library")!(args)) as { file_hash: string }[];
    const { limit, after } = args as { limit?: number; after?: { fileHash: string } };
    const from = after ? list.findIndex((e) => e.file_hash === after.fileHash) + 1 : 0;
    const entries = list.slice(from, limit === undefined ? undefined : from + limit);
    const tag = JSON.stringify(entries);
    return { tag, entries: args.tag === tag ? null : entries };
  }

  /** Scripted answers of the shell's own operations; any other is refused as the window refuses it. */
  builtins = new Map<string, Answer>();
  builtinCalls: { operation: string; args: Record<string, unknown> }[] = [];

  answerBuiltin(operation: string, answer: Answer | unknown): this {
    this.builtins.set(operation, typeof answer === "function" ? (answer as Answer) : () => answer);
    return this;
  }

  async builtin(operation: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.builtinCalls.push({ operation, args });
    const answer = this.builtins.get(operation);
    if (!answer) throw refusal("not_allowed", `The window is not allowed to use “${operation}”.`);
    return await answer(args);
  }

  async listen<T>(event: string, handler: (e: NativeEvent<T>) => void) {
    if (this.listenGate) await this.listenGate;
    const set = this.handlers.get(event) ?? new Set<Handler>();
    this.handlers.set(event, set);
    const entry = handler as Handler;
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of Array.from(this.handlers.get(event) ?? [])) handler({ event, payload });
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  assetUrl(path: string, version?: string | number): string | null {
    if (!path.startsWith("/")) return null;
    const url = "app://tovu/local" + path.split("/").map(encodeURIComponent).join("/");
    return version === undefined ? url : `${url}?v=${version}`;
  }

  async openDialog(options: OpenDialogOptions) {
    this.dialogs.push(options);
    if (this.dialogRefusal !== null) throw this.dialogRefusal;
    return this.dialogAnswer;
  }

  lastCall() {
    return this.calls[this.calls.length - 1];
  }

  commands(): string[] {
    return this.calls.map((c) => c.command);
  }
}

/** Installs a fresh fake as the page's bridge. */
export function installFake(): FakeBridge {
  const fake = new FakeBridge();
  const global = globalThis as { window?: { __TOVU__?: NativeBridge } };
  if (!global.window) global.window = globalThis as never;
  global.window.__TOVU__ = fake;
  return fake;
}

export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
