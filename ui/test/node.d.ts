// The few Node modules tests use to make media and read the interface's files at test time (the page itself never runs in Node).
declare module "node:child_process" {
  export function execFileSync(file: string, args: string[]): unknown;
}
declare module "node:fs" {
  export function mkdtempSync(prefix: string): string;
  export function readFileSync(path: string): Uint8Array;
  export function readdirSync(path: string): string[];
  export function rmSync(path: string, options?: { recursive?: boolean; force?: boolean }): void;
}
declare module "node:os" {
  export function tmpdir(): string;
}
declare module "node:path" {
  export function join(...parts: string[]): string;
}
