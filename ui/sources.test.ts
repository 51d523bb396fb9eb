// Reads the interface's own sources: the layers import only downward, nothing imports in a
// circle, every export is used somewhere, and screens tell each other things through the
// stores, never through window events of the page's own; no function runs past about 150 lines
// and no screen or widget file past 400.
import ts from "typescript";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { describe, expect, it } from "vitest";

const ROOT = dirname(new URL(import.meta.url).pathname);

/** The layers, lowest first: a module imports only from its own layer or a lower one. */
const LAYERS = ["core", "commands", "stores", "widgets", "screens"];

interface Source {
  path: string; // relative to ui/, with "/"
  text: string;
  test: boolean;
}

interface Import {
  from: string;
  to: string;
  names: string[]; // "*" when every export may be used
}

function sources(): Source[] {
  const out: Source[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (entry.name === "node_modules" || entry.name === "dist") continue;
      const full = join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (/\.(ts|tsx)$/.test(entry.name) && !entry.name.endsWith(".d.ts")) {
        const path = relative(ROOT, full).split(sep).join("/");
        out.push({ path, text: readFileSync(full, "utf8"), test: /\.test\.tsx?$/.test(path) || path.startsWith("test/") });
      }
    }
  };
  walk(ROOT);
  return out;
}

function target(from: string, spec: string): string | null {
  const base = resolve(ROOT, dirname(from), spec);
  for (const candidate of [`${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx"), base]) {
    try {
      if (statSync(candidate).isFile()) return relative(ROOT, candidate).split(sep).join("/");
    } catch {
      // not this one
    }
  }
  return null;
}

const stripComments = (text: string) => text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:"'`])\/\/.*$/gm, "$1");

function importsOf(source: Source): Import[] {
  const text = stripComments(source.text);
  const out: Import[] = [];
  const add = (spec: string, names: string[]) => {
    if (!spec.startsWith(".")) return;
    const to = target(source.path, spec);
    if (to) out.push({ from: source.path, to, names });
  };
  for (const m of text.matchAll(/\b(import|export)\s+(?:type\s+)?([^;"'`]*?)\s+from\s+["']([^"']+)["']/g)) {
    const [, kind, clause, spec] = m;
    const names: string[] = [];
    const namespace = clause.match(/\*\s+as\s+(\w+)/);
    if (namespace) {
      for (const use of text.matchAll(new RegExp(`\\b${namespace[1]}\\s*\\.\\s*(\\w+)`, "g"))) names.push(use[1]);
      // The namespace handed on as a value (an implementation of an interface): any of its exports.
      const bare = text.match(new RegExp(`\\b${namespace[1]}\\b(?!\\s*\\.)`, "g"))?.length ?? 0;
      if (bare > 1) names.push("*");
    } else if (kind === "export" && clause.trim() === "*") {
      names.push("*");
    }
    const braces = clause.match(/\{([^}]*)\}/);
    if (braces) {
      for (const part of braces[1].split(",")) {
        const name = part.trim().replace(/^type\s+/, "").split(/\s+as\s+/)[0];
        if (name) names.push(name);
      }
    }
    const rest = clause.replace(/\{[^}]*\}/, "").replace(/\*\s+as\s+\w+/, "").replace(/[,\s]/g, "");
    if (rest && rest !== "*") names.push("default");
    add(spec, names);
  }
  for (const m of text.matchAll(/\bimport\s*\(\s*["']([^"']+)["']\s*\)/g)) add(m[1], ["*"]);
  for (const m of text.matchAll(/^\s*import\s+["']([^"']+)["']/gm)) add(m[1], []);
  return out;
}

const layerOf = (path: string) => LAYERS.indexOf(path.split("/")[0]);

const all = sources();
const imports = all.flatMap(importsOf);

describe("the interface's sources", () => {
  it("import only from their own layer or a lower one", () => {
    const upward = imports
      .filter((i) => !all.find((s) => s.path === i.from)?.test)
      .filter((i) => layerOf(i.from) >= 0 && layerOf(i.to) > layerOf(i.from))
      .map((i) => `${i.from} imports ${i.to}`);
    expect(upward).toEqual([]);
  });

  it("import nothing in a circle", () => {
    const next = new Map<string, string[]>();
    for (const i of imports) {
      if (all.find((s) => s.path === i.from)?.test) continue;
      next.set(i.from, [...(next.get(i.from) ?? []), i.to]);
    }
    const cycles: string[] = [];
    const state = new Map<string, "open" | "done">();
    const path: string[] = [];
    const visit = (file: string) => {
      state.set(file, "open");
      path.push(file);
      for (const to of next.get(file) ?? []) {
        if (state.get(to) === "open") cycles.push([...path.slice(path.indexOf(to)), to].join(" → "));
        else if (!state.has(to)) visit(to);
      }
      path.pop();
      state.set(file, "done");
    };
    for (const s of all) if (!state.has(s.path)) visit(s.path);
    expect(cycles).toEqual([]);
  });

  // The generated command types and the contract follow the native side's description and the
  // contract's file, used or not; a wrapper is written for a caller, so it must have one.
  const BOUNDARY = (path: string) => path === "commands/generated.ts" || path === "core/contract.ts";

  it("export nothing that is never used", () => {
    const used = new Map<string, Set<string>>();
    for (const i of imports) {
      const names = used.get(i.to) ?? new Set<string>();
      i.names.forEach((n) => names.add(n));
      used.set(i.to, names);
    }
    const unused: string[] = [];
    for (const source of all) {
      if (source.test || BOUNDARY(source.path)) continue;
      const text = stripComments(source.text);
      const declared = text.matchAll(
        /^export\s+(?:declare\s+)?(?:default\s+)?(?:async\s+)?(?:abstract\s+)?(?:function\*?|const|let|class|interface|type|enum)\s+(\w+)/gm,
      );
      for (const [, name] of declared) {
        const names = used.get(source.path);
        if (names?.has(name) || names?.has("*")) continue;
        const uses = text.match(new RegExp(`\\b${name}\\b`, "g"))?.length ?? 0;
        if (uses < 2) unused.push(`${source.path}: ${name}`);
      }
    }
    expect(unused).toEqual([]);
  });

  // The native side's events reach the page through the bridge; the one named like the
  // page's own is the updater's download progress.
  const NATIVE_EVENTS = new Set(["tovu:update-download"]);

  it("send no window events of their own: screens ask the stores", () => {
    const sent: string[] = [];
    for (const source of all) {
      if (source.test) continue;
      const text = stripComments(source.text);
      for (const [, name] of text.matchAll(/["'`](tovu:[\w-]+)["'`]/g)) if (!NATIVE_EVENTS.has(name)) sent.push(`${source.path}: ${name}`);
      if (/\bnew\s+CustomEvent\b|\bwindow\.dispatchEvent\s*\(/.test(text)) sent.push(`${source.path}: an event sent to the window`);
    }
    expect(sent).toEqual([]);
  });

  // Long functions and files hide what a screen does: a hook or view that grows past these is
  // split by what its parts do.
  const MOST_FUNCTION_LINES = 150;
  const MOST_FILE_LINES = 400;

  it("keep each function within about 150 lines, and each screen or widget file within 400", () => {
    const long: string[] = [];
    for (const source of all) {
      if (source.test) continue;
      const lines = source.text.trimEnd().split("\n").length;
      if (/^(screens|widgets)\//.test(source.path) && lines > MOST_FILE_LINES) long.push(`${source.path}: ${lines} lines`);
      const file = ts.createSourceFile(source.path, source.text, ts.ScriptTarget.Latest, true, source.path.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
      const visit = (node: ts.Node) => {
        if (ts.isFunctionLike(node) && "body" in node && node.body) {
          const first = file.getLineAndCharacterOfPosition(node.getStart(file)).line;
          const last = file.getLineAndCharacterOfPosition(node.getEnd()).line;
          const name = "name" in node && node.name ? node.name.getText(file) : `a function at line ${first + 1}`;
          if (last - first + 1 > MOST_FUNCTION_LINES) long.push(`${source.path}: ${name}, ${last - first + 1} lines`);
        }
        ts.forEachChild(node, visit);
      };
      visit(file);
    }
    expect(long).toEqual([]);
  });
});
