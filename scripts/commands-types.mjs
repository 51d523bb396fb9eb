#!/usr/bin/env node
// Makes ui/commands/generated.ts, the interface's types of every native command, from
// contract/commands.json, which the dispatcher writes from its declarations
// (tovu-describe-commands). Both files are checked in; tests fail when either drifts.
//
//   node scripts/commands-types.mjs           writes ui/commands/generated.ts
//   node scripts/commands-types.mjs --check   exits 1 when the file is not what it would write
//
// Both keep the keys the native side reads and writes; ui/commands/call.ts applies the key-case
// rule to the types as it applies it to the values.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..");
const SOURCE = join(ROOT, "contract", "commands.json");
const TARGET = join(ROOT, "ui", "commands", "generated.ts");

const quoteKey = (key) => (/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) ? key : JSON.stringify(key));

/** The TypeScript type of one described type. */
function typeOf(type, indent) {
  const inner = (t) => typeOf(t, indent);
  let text;
  switch (type.type) {
    case "string":
      text = "string";
      break;
    case "boolean":
      text = "boolean";
      break;
    case "number":
    case "integer":
      text = "number";
      break;
    case "null":
      text = "null";
      break;
    case "any":
      text = "unknown";
      break;
    case "bytes":
      text = "ArrayBuffer";
      break;
    case "list": {
      const of = inner(type.of);
      text = type.of.nullable && of !== "unknown" ? `(${of})[]` : `${of}[]`;
      break;
    }
    case "map":
      text = `Record<string, ${inner(type.of)}>`;
      break;
    case "tuple":
      text = `[${type.of.map(inner).join(", ")}]`;
      break;
    case "record":
      text = recordOf(type.fields, indent, type.open === true);
      break;
    default:
      throw new Error(`contract/commands.json: no TypeScript for the type ${JSON.stringify(type)}`);
  }
  if (type.nullable && text !== "unknown" && text !== "null") text += " | null";
  return text;
}

/** A record's fields; an open record (one that passes on another program's keys) takes any further key. */
function recordOf(fields, indent, open) {
  const keys = Object.keys(fields);
  if (!keys.length) return open ? "Record<string, unknown>" : "Record<string, never>";
  const pad = "  ".repeat(indent + 1);
  const lines = keys.map((key) => {
    const field = fields[key];
    return `${pad}${quoteKey(key)}${field.optional ? "?" : ""}: ${typeOf(field, indent + 1)};`;
  });
  if (open) lines.push(`${pad}[key: string]: unknown;`);
  return `{\n${lines.join("\n")}\n${"  ".repeat(indent)}}`;
}

/** The text of ui/commands/generated.ts for a description. */
function generate(description) {
  const out = [
    "// Made by scripts/commands-types.mjs from contract/commands.json, which the dispatcher writes",
    "// from its declarations: what each native command takes and answers. Do not edit; regenerate",
    "// both with `cmake --build build --target commands-description`.",
    "",
    "/** The kinds a failed call carries beside its sentence; code decides on these, never on the words. */",
    `export const FAILURE_KINDS = [${description.failureKinds.map((k) => JSON.stringify(k)).join(", ")}] as const;`,
    "export type FailureKind = (typeof FAILURE_KINDS)[number];",
    "",
    "/** Each command's arguments, as the native side reads them, and its answer, as it writes it (unknown where the command does not describe it). */",
    "export interface Commands {",
  ];
  // Each entry by name: what it takes (under `key`) and what it answers (unknown where undescribed).
  const members = (entries, key) => {
    for (const [name, entry] of Object.entries(entries)) {
      const result = entry.result ? typeOf(entry.result, 2) : "unknown";
      out.push(`  ${quoteKey(name)}: {`, `    ${key}: ${typeOf(entry[key], 2)};`, `    result: ${result};`, "  };");
    }
  };
  members(description.commands, "args");
  out.push(
    "}",
    "",
    "/** The shell's own operations (builtin()), each with the options it reads and what it answers. */",
    "export interface Builtins {",
  );
  members(description.builtins, "options");
  out.push("}", "");
  return out.join("\n");
}

const text = generate(JSON.parse(readFileSync(SOURCE, "utf8")));
if (process.argv.includes("--check")) {
  let current = null;
  try {
    current = readFileSync(TARGET, "utf8");
  } catch {
    current = null;
  }
  if (current !== text) {
    process.stderr.write(
      "ui/commands/generated.ts is not what contract/commands.json gives. Regenerate it with: node scripts/commands-types.mjs\n",
    );
    process.exit(1);
  }
} else {
  writeFileSync(TARGET, text);
}
