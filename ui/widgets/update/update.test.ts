import { describe, expect, it } from "vitest";
import type { UpdateState } from "../../stores/updates";
import { RELEASES, compareVersions, currentRelease, whatsNewFor, type Release } from "../../stores/releaseNotes";
import { rowAction, rowNote } from "./row";
import { updateWith } from "../../test/views";

describe("release notes", () => {
  it.each([
    ["0.3.10", "0.3.9", 1],
    ["0.3", "0.3.0", -1],
    ["0.3.8", "0.3.8", 0],
    ["", "0.2.0", -1],
  ])("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  it("gathers every change since the version seen into one tour under this version", () => {
    const tour = whatsNewFor({ onboarded: true, seenVersion: "0.3.6" }, "0.3.8") as Release;
    expect(tour.title).toBe("Clearer when something goes wrong");
    expect(tour.version).toBe("0.3.8");
    expect(tour.items.map((i) => i.heading)).toEqual([...RELEASES["0.3.7"].items, ...RELEASES["0.3.8"].items].map((i) => i.heading));
    expect(tour.items).toHaveLength(10);
    expect((whatsNewFor({ onboarded: true, seenVersion: "0.3.7" }, "0.3.8") as Release).items).toEqual(RELEASES["0.3.8"].items);
  });

  it("shows nothing before onboarding or once seen, and only marks a version later than every entry", () => {
    expect(whatsNewFor({ onboarded: false, seenVersion: "0.2.0" }, "0.3.8")).toBeNull();
    expect(whatsNewFor({ onboarded: true, seenVersion: "0.3.8" }, "0.3.8")).toBeNull();
    expect(whatsNewFor({ onboarded: true, seenVersion: "0.3.9" }, "0.4.0")).toBe("mark");
    expect(currentRelease("0.3.8")?.intro).toBe("Tovu can now start on new footage by itself, and a clip's cover is yours to pick.");
  });
});

describe("the Updates row", () => {
  const found: UpdateState = { kind: "found", update: updateWith({ version: "0.4.0", body: "  Faster saves \n" }) };
  it.each([
    [found, false, "Faster saves", "Install 0.4.0"],
    [found, true, "Finish the highlight to install.", "Check now"],
    [{ kind: "downloading", done: 3_400_000, total: null }, false, null, "Downloading 3 MB…"],
    [{ kind: "downloading", done: 50, total: 200 }, true, "Finish the highlight to install.", "Downloading 25%"],
    [{ kind: "downloading", done: 0, total: null }, false, null, "Downloading…"],
    [{ kind: "failed", message: "The update server could not be reached.", during: "check" }, false, "Could not reach the update server. The update server could not be reached.", "Check now"],
    [{ kind: "failed", message: "The update is signed with a key this app does not trust.", during: "install" }, false, "The update is signed with a key this app does not trust.", "Check now"],
    [{ kind: "current" }, false, "Up to date", "Check now"],
    [{ kind: "unavailable" }, false, "This build of Tovu has no updater: it was built without a key to check updates with.", "Check now"],
    [{ kind: "checking" }, false, null, "Checking…"],
    [{ kind: "installing" }, false, null, "Installing…"],
  ] as [UpdateState, boolean, string | null, string][])("%j (job running: %s)", (state, blocked, note, label) => {
    expect(rowNote(state, blocked)).toBe(note);
    expect(rowAction(state, blocked).label).toBe(label);
  });
});
