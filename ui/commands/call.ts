// How every command wrapper reaches the native side. A wrapper names its command and builds
// its arguments; the arguments' types, and the answer's where the command describes it, are
// the native declarations' own (generated.ts, made from contract/commands.json):
//
//   export const addToCut = (runId: number, startS: number, endS: number) => call("add_to_cut", { runId, startS, endS });
//   export const clips = (fileHash: string): Promise<ClipsView | null> => call("clips", { fileHash });
//
// The second form is for a command whose native body answers untyped JSON: the wrapper's
// return type says what the answer is. The key-case rule and the commands that leave it
// (ANSWERS_KEPT, SNAKE_RECORDS) are applied here and nowhere else, to the values and to their
// types. Failures reach the error hook and are rethrown as a CommandFailure: callers decide
// on its `kind`, and show its sentence. The shell's own operations go through shell(), typed
// from the native table of operations (Builtins in generated.ts) the same way.
// The error hook is set once at start-up (main.tsx); it holds no state of its own.
import { builtin, invoke } from "../core/bridge";
import { errorText } from "../core/format";
import { FAILURE_KINDS, type Builtins, type Commands, type FailureKind } from "./generated";
import { snakeTop, toCamel, type Camelized, type CamelTop } from "./keyCase";
import { checkTurns } from "./stored";

export type CommandName = keyof Commands;
/** The shell's own operations, as the native table describes them; their answers come as they are. */
export type BuiltinName = keyof Builtins;
export type BuiltinOptions<O extends BuiltinName> = Builtins[O]["options"];
export type BuiltinResult<O extends BuiltinName> = Builtins[O]["result"];
export type { FailureKind };

/** Commands whose answers are taken as they come: already camelCase (the clips view), another program's record, or bytes. */
const ANSWERS_KEPT = [
  "clips",
  "edit_clip",
  "add_clip",
  "remove_clip",
  "suggest_hooks",
  "suggest_broll",
  "broll_looks",
  "mcp_setup",
  "archived_clips",
  "growing_preview",
  // the engine event's own payload, read as the event is
  "engine_job",
] as const satisfies readonly CommandName[];

/** The record arguments that go out with snake_case top-level keys (advanced settings, clip styles, brand kits); the page writes them in camelCase. */
const SNAKE_RECORDS = { set_advanced: "advanced", set_clip_style: "style", set_brand_kits: "kits" } as const satisfies Partial<
  Record<CommandName, string>
>;

/** The window's own commands whose callers ignore a failure: it is no error worth a problem report, so it never reaches the hook. */
const UNREPORTED = ["taskbar_light", "set_window_icons", "set_dock_icon"] as const satisfies readonly CommandName[];

type Kept = (typeof ANSWERS_KEPT)[number];
type Snaked = typeof SNAKE_RECORDS;
type Native<C extends CommandName> = Commands[C]["args"];

/** A command's arguments as a wrapper gives them. */
export type ArgsOf<C extends CommandName> = C extends keyof Snaked
  ? { [K in keyof Native<C>]: K extends Snaked[C] ? CamelTop<Native<C>[K]> : Native<C>[K] }
  : Native<C>;

/** A command's answer as a call resolves with it: camelCase at every depth unless kept; unknown where the native side does not describe it. */
export type ResultOf<C extends CommandName> = C extends Kept ? Commands[C]["result"] : Camelized<Commands[C]["result"]>;

type CallRest<C extends CommandName> = {} extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];
type BuiltinRest<O extends BuiltinName> = {} extends BuiltinOptions<O> ? [options?: BuiltinOptions<O>] : [options: BuiltinOptions<O>];

/** A failed call: the sentence to show, and the kind code decides on. */
export class CommandFailure extends Error {
  constructor(
    message: string,
    readonly kind: FailureKind,
  ) {
    super(message);
  }
}

/** The kind of what a call threw; "other" for anything that carries none. */
export function failureKind(thrown: unknown): FailureKind {
  const kind = thrown !== null && typeof thrown === "object" ? (thrown as { kind?: unknown }).kind : undefined;
  return (FAILURE_KINDS as readonly unknown[]).includes(kind) ? (kind as FailureKind) : "other";
}

/** What a call threw, as a CommandFailure. */
export function asFailure(thrown: unknown): CommandFailure {
  return thrown instanceof CommandFailure ? thrown : new CommandFailure(errorText(thrown), failureKind(thrown));
}

export type ErrorHook = (command: string, failure: CommandFailure) => void;

let errorHook: ErrorHook | null = null;

/** Start-up installs the hook that feeds the error ring; calls that fail reach it. */
export function setErrorHook(hook: ErrorHook | null): void {
  errorHook = hook;
}

const kept: ReadonlySet<string> = new Set(ANSWERS_KEPT);
const snaked: Partial<Record<string, string>> = SNAKE_RECORDS;
const unreported: ReadonlySet<string> = new Set(UNREPORTED);

function snakeArg(args: Record<string, unknown>, name: string): Record<string, unknown> {
  const value = args[name];
  if (Array.isArray(value)) return { ...args, [name]: value.map((v) => (v && typeof v === "object" ? snakeTop(v) : v)) };
  if (value && typeof value === "object") return { ...args, [name]: snakeTop(value) };
  return args;
}

/** Calls one command under the key-case rule and its declared exceptions. */
export async function call<C extends CommandName, R extends ResultOf<C> = ResultOf<C>>(command: C, ...[args]: CallRest<C>): Promise<R> {
  const given = (args ?? {}) as Record<string, unknown>;
  checkTurns(command, given as Commands[C]["args"]);
  const snake = snaked[command];
  const sent = snake ? snakeArg(given, snake) : given;
  let answer: unknown;
  try {
    answer = await invoke(command, sent);
  } catch (thrown) {
    const failure = asFailure(thrown);
    if (errorHook && !unreported.has(command)) errorHook(command, failure);
    throw failure;
  }
  return (kept.has(command) ? answer : toCamel(answer)) as R;
}

/** One of the shell's own operations (docs/bridge.md); its failures are CommandFailures too, and never reach the hook. */
export async function shell<O extends BuiltinName>(operation: O, ...[options]: BuiltinRest<O>): Promise<BuiltinResult<O>> {
  try {
    return await builtin<BuiltinResult<O>>(operation, options ?? {});
  } catch (thrown) {
    throw asFailure(thrown);
  }
}

/** An optional argument is sent as null when it is not given. */
export const orNull = <T>(value: T | undefined | null): T | null => (value === undefined ? null : value);
