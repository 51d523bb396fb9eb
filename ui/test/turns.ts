// Runs a command's wrapper inside the turns of the stored things it changes and reads, as its
// line would (commands/stored.ts): for tests of the wrappers themselves.
import type { CommandName } from "../commands/call";
import type { Commands } from "../commands/generated";
import { openTurn, TOUCHES, type Touches } from "../commands/stored";

const some = (key: string) => (key.endsWith("*") ? `${key.slice(0, -1)}test` : key);

export async function onItsLines<T>(command: CommandName, args: Record<string, unknown>, work: () => Promise<T>): Promise<T> {
  const touches = TOUCHES[command] as Touches<CommandName> | undefined;
  const given = args as Commands[CommandName]["args"];
  const changed = touches?.changes?.(given);
  const closes = [...(touches?.reads?.(given) ?? []).map((key) => openTurn(some(key), false)), ...(changed ? [openTurn(some(changed), true)] : [])];
  try {
    return await work();
  } finally {
    for (const close of closes) close();
  }
}
