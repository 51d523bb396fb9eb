import { describe, expect, it } from "vitest";
import {
  accountLine, codeDigits, creditSums, creditsButtonName, creditsButtonTip, includesCredits, isEmailAddress, renewalDate, statePill, videoTime,
} from "./credits";
import { statusWith } from "../../test/views";

describe("credit sums", () => {
  it("counts plan and top-up credits left and the share left", () => {
    const sums = creditSums(statusWith({ allowanceUsd: 20, usedUsd: 12.34, topupUsd: 5, topupUsedUsd: 0 }));
    expect(sums.left).toBe(1266);
    expect(sums.share).toBeCloseTo(1266 / 2500);
  });
  it("takes used top-ups out of the plan's use and into the share's whole", () => {
    const sums = creditSums(statusWith({ allowanceUsd: 20, usedUsd: 25, topupUsd: 3, topupUsedUsd: 7 }));
    expect(sums.planUsed).toBe(1800);
    expect(sums.planLeft).toBe(200);
    expect(sums.left).toBe(500);
    expect(sums.share).toBeCloseTo(500 / (2000 + 300 + 700));
  });
  it("stays calm on a status with nothing in it or nonsense in it", () => {
    expect(creditSums(statusWith({}))).toMatchObject({ left: 0, share: 0 });
    expect(creditSums(statusWith({ allowanceUsd: -3, usedUsd: "x" as unknown as number })).left).toBe(0);
  });
  it("shows free credits only as far as top-ups hold them", () => {
    expect(creditSums(statusWith({ topupUsd: 1, freeUsd: 2 })).free).toBe(100);
  });
});

describe("video time", () => {
  it.each([
    [7, "20 minutes"],
    [10, "30 minutes"],
    [1, "5 minutes"],
    [20, "1 hour"],
    [30, "2 hours"],
    [1266, "63 hours"],
  ])("%i credits read as %s", (count, words) => expect(videoTime(count)).toBe(words));
});

describe("words of the top bar", () => {
  const plan = statusWith({ plan: "monthly", status: "active", allowanceUsd: 20, usedUsd: 0, month: "2026-12" });
  it("names the credits button by the state of the AI and the pass", () => {
    expect(creditsButtonName(false, plan)).toBe("Tovu AI is off");
    expect(creditsButtonName(true, null)).toBe("Tovu AI is on");
    expect(creditsButtonName(true, statusWith({ status: "granted" }))).toBe("Tovu AI is on");
    expect(creditsButtonName(true, plan)).toBe("Tovu AI: 2,000 credits left");
    expect(creditsButtonName(true, statusWith({ ...plan, usedUsd: 20 }))).toBe("Tovu AI: no credits left");
    expect(creditsButtonTip(true, plan)).toBe("Tovu AI: 2,000 credits left. Press for the month.");
    expect(creditsButtonTip(false, plan)).toBe("This computer only: Tovu AI is off. Open its settings.");
  });
  it.each([
    [{ status: "past_due", plan: "p" }, 5, "Payment due"],
    [{ status: "canceled", plan: "p" }, 5, "Plan ended"],
    [{ status: "unpaid", plan: "p" }, 5, "Plan ended"],
    [{ status: "trial" }, 5, "Free credits"],
    [{ status: "active", plan: "p" }, 5, "Plan · active"],
    [{ status: "trial" }, 0, "No credits left"],
  ])("pill of %o with %i left", (status, left, pill) => expect(statePill(statusWith(status), left)).toBe(pill));
  it.each([
    [{ plan: "p", status: "granted" }, "Full access"],
    [{ plan: "p", status: "active", periodEnd: "2027-01-09T00:00:00Z" }, "Tovu AI · paid to 9 January"],
    [{ plan: "p", status: "active" }, "Tovu AI"],
    [{ status: "trial" }, "Free credits"],
    [{ status: "granted" }, "A tester's pass"],
  ])("account line of %o", (status, line) => expect(accountLine(statusWith(status))).toBe(line));
  it("renews on the 1st of the next month, across the year's end", () => {
    expect(renewalDate("2026-12")).toBe("1 January");
    expect(renewalDate("2026-03")).toBe("1 April");
    expect(renewalDate("nonsense")).toBe("");
  });
});

describe("sign-in input", () => {
  it.each([
    ["a@b.co", true],
    ["  ann@example.com ", true],
    ["a@b", false],
    ["a b@c.d", false],
    ["@b.c", false],
    ["a@@b.c", false],
  ])("%s is an address: %s", (text, ok) => expect(isEmailAddress(text)).toBe(ok));
  it("keeps the digits of a pasted code, at most six", () => {
    expect(codeDigits("1 2 3 4 5 6")).toBe("123456");
    expect(codeDigits("12a34-5678")).toBe("123456");
  });
});

describe("full access and a tester's pass", () => {
  it.each([
    [{ granted: { ai: false }, allowanceUsd: 20 }, false],
    [{ granted: { ai: true }, allowanceUsd: 0 }, true],
    [{ granted: {}, allowanceUsd: 20 }, true],
    [{ allowanceUsd: 0 }, false],
  ])("%o comes with AI credits: %s", (status, expected) => expect(includesCredits(statusWith(status))).toBe(expected));
});
