// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { chosenByWith } from "../../test/views";
import { appStores, mountEachTest, press, render } from "../../test/widget";
import { ChooserNote } from "./ChooserNote";

mountEachTest();

describe("the chooser note", () => {
  it.each([
    ["the AI nudge opens the AI sign-in", { picker: "local" }, "Sharper picks with Tovu AI", "new", 0],
    ["Account opens the Account page alone", { picker: "local", detail: "no allowance left" }, "Account", null, 1],
  ])("%s", async (_, chosenBy, name, signInFace, accounts) => {
    const onAccount = vi.fn(() => appStores().overlays.openSettings("account"));
    await render(<ChooserNote chosenBy={chosenByWith(chosenBy)} onAccount={onAccount} />);
    await press(name);
    expect(appStores().overlays.get()).toMatchObject({ settingsOpen: true, settingsPage: "account", signInFace });
    expect(onAccount).toHaveBeenCalledTimes(accounts);
  });
});
