// How every command wrapper reaches the native side. A wrapper names its command, builds
// its arguments and, only where its command differs from the key-case rule, says how:
//
//   export const timeline = (fileHash: string) => call<Timeline>("timeline", { fileHash });
//   export const clips = (fileHash: string) => call<ClipsView | null>("clips", { fileHash }, KEPT);
//
// `call` applies that declaration and nothing else decides it. Failures are handed to the
// error hook and rethrown unchanged: each caller decides what to show.
// The error hook is set once at start-up (main.tsx); it holds no state of its own.
import { invoke } from "../core/bridge";
import { snakeTop, toCamel } from "./keyCase";

export type Args = Record<string, unknown>;
export type ErrorHook = (command: string, failure: unknown) => void;

/**
 * Where a command leaves the key-case rule. `answer: "kept"`: its answer is taken as it
 * comes (already camelCase, another program's record, or bytes). `snake`: the arguments
 * whose records (or lists of records) go out with snake_case top-level keys.
 */
export interface KeyCase {
  answer?: "kept";
  snake?: readonly string[];
}

export const KEPT: KeyCase = { answer: "kept" };

let errorHook: ErrorHook | null = null;

/** Start-up installs the hook that feeds the error ring; calls that fail reach it. */
export function setErrorHook(hook: ErrorHook | null): void {
  errorHook = hook;
}

export async function invokeLogged<T = unknown>(command: string, args: Args = {}): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (failure) {
    if (errorHook) errorHook(command, failure);
    throw failure;
  }
}

export async function invokeCamel<T = unknown>(command: string, args: Args = {}): Promise<T> {
  return toCamel<T>(await invokeLogged(command, args));
}

function snakeArgs(args: Args, names: readonly string[]): Args {
  const out: Args = { ...args };
  for (const name of names) {
    const value = args[name];
    if (Array.isArray(value)) out[name] = value.map((v) => (v && typeof v === "object" ? snakeTop(v) : v));
    else if (value && typeof value === "object") out[name] = snakeTop(value);
  }
  return out;
}

/** Calls one command under the key-case rule, with the wrapper's declared exceptions. */
export function call<T>(command: string, args: Args = {}, keys: KeyCase = {}): Promise<T> {
  const sent = keys.snake ? snakeArgs(args, keys.snake) : args;
  return keys.answer === "kept" ? invokeLogged<T>(command, sent) : invokeCamel<T>(command, sent);
}

/** An optional argument is sent as null when it is not given. */
export const orNull = <T>(value: T | undefined | null): T | null => (value === undefined ? null : value);
