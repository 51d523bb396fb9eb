// Credits of the AI pass, and the words the account widgets use for them. One credit is a
// hundredth of a US dollar.
import type { PassStatus } from "../../commands/account";

export const CREDITS_PER_HOUR = 20;

export function credits(usd: unknown): number {
  const n = typeof usd === "number" && Number.isFinite(usd) ? usd : 0;
  return Math.max(0, Math.round(n * 100));
}

export interface CreditSums {
  allowance: number;
  planUsed: number;
  planLeft: number;
  topup: number;
  topupUsed: number;
  free: number;
  left: number;
  share: number;
}

export function creditSums(status: PassStatus): CreditSums {
  const allowance = credits(status.allowanceUsd);
  const planUsed = Math.min(allowance, credits(num(status.usedUsd) - num(status.topupUsedUsd)));
  const planLeft = Math.max(0, allowance - planUsed);
  const topup = credits(status.topupUsd);
  const topupUsed = credits(status.topupUsedUsd);
  const free = Math.min(topup, credits(status.freeUsd));
  const left = planLeft + topup;
  const divisor = allowance + topup + topupUsed;
  const share = divisor === 0 ? 0 : Math.min(1, left / divisor);
  return { allowance, planUsed, planLeft, topup, topupUsed, free, left, share };
}

function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** How much video the credits turn into clips, in words. */
export function videoTime(count: number): string {
  const hours = count / CREDITS_PER_HOUR;
  if (hours < 1) return `${Math.max(5, Math.round((hours * 60) / 5) * 5)} minutes`;
  const whole = Math.round(hours);
  return `${whole} ${whole === 1 ? "hour" : "hours"}`;
}

function parseDate(value: unknown): Date | null {
  if (typeof value !== "string" && typeof value !== "number") return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** A day and month in words: "1 July". */
export function dayMonth(value: unknown): string {
  const date = parseDate(value);
  return date ? date.toLocaleDateString("en-AU", { day: "numeric", month: "long" }) : "";
}

export function shortMonthYear(value: unknown): string {
  const date = parseDate(value);
  return date ? date.toLocaleDateString("en-AU", { month: "short", year: "numeric" }) : "";
}

function monthParts(month: unknown): [number, number] | null {
  const m = typeof month === "string" ? /^(\d{4})-(\d{2})$/.exec(month) : null;
  if (!m) return null;
  const mon = Number(m[2]);
  return mon >= 1 && mon <= 12 ? [Number(m[1]), mon] : null;
}

/** The allowance comes back on the 1st of the month after `month`. */
export function renewalDate(month: unknown): string {
  const parts = monthParts(month);
  if (!parts) return "";
  return new Date(parts[0], parts[1], 1, 12).toLocaleDateString("en-AU", { day: "numeric", month: "long" });
}

export function monthName(month: unknown): string {
  const parts = monthParts(month);
  if (!parts) return "";
  return new Date(parts[0], parts[1] - 1, 15).toLocaleDateString("en-AU", { month: "long" });
}

export type Face = "trial" | "granted" | "tester" | "plan";

export function faceOf(status: PassStatus): Face {
  if (status.status === "trial") return "trial";
  if (status.plan && status.status === "granted") return "granted";
  if (status.plan) return "plan";
  return "tester";
}

/** Whether full access or a tester's pass comes with AI credits: as its grant says, else when it has an allowance. */
export function includesCredits(status: PassStatus): boolean {
  const ai = status.granted?.ai;
  return typeof ai === "boolean" ? ai : credits(status.allowanceUsd) > 0;
}

/** The status pill of the credits popover and card. */
export function statePill(status: PassStatus, left: number): string {
  if (left <= 0) return "No credits left";
  if (status.status === "past_due") return "Payment due";
  if (status.status === "canceled" || status.status === "unpaid") return "Plan ended";
  if (status.status === "trial") return "Free credits";
  return "Plan · active";
}

/** The line under the name in the account menu. */
export function accountLine(status: PassStatus): string {
  if (status.plan && status.status === "granted") return "Full access";
  if (status.plan && status.periodEnd) return `Tovu AI · paid to ${dayMonth(status.periodEnd)}`;
  if (status.plan) return "Tovu AI";
  if (status.status === "trial") return "Free credits";
  return "A tester's pass";
}

/** Whether the credits button draws its ring: a paid plan or free credits. */
export function showsRing(status: PassStatus | null): boolean {
  return !!status && (!!status.plan || status.status === "trial");
}

export function creditsButtonName(aiOn: boolean, status: PassStatus | null): string {
  if (!aiOn) return "Tovu AI is off";
  if (!showsRing(status)) return "Tovu AI is on";
  const { left } = creditSums(status!);
  return left <= 0 ? "Tovu AI: no credits left" : `Tovu AI: ${left.toLocaleString("en-AU")} credits left`;
}

export function creditsButtonTip(aiOn: boolean, status: PassStatus | null): string {
  if (aiOn && showsRing(status)) return `${creditsButtonName(aiOn, status)}. Press for the month.`;
  return aiOn ? "Tovu AI is on. Open its settings." : "This computer only: Tovu AI is off. Open its settings.";
}

export function videoLine(left: number): string {
  return left > 0 ? `Enough for about ${videoTime(left)} of video into clips` : `About ${CREDITS_PER_HOUR} credits an hour of video, for clips`;
}

/** The account's initial when it has no picture. */
export function initialOf(name: string | null | undefined): string {
  const trimmed = (name ?? "").trim();
  return (trimmed ? trimmed[0] : "T").toUpperCase();
}

/** Whether the sign-in form may send: something@something.something, no spaces. */
export function isEmailAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim());
}

/** What the code boxes keep of typed or pasted text: digits only, at most six. */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, 6);
}

export function aiCostLabel(ownKey: boolean, words?: string): string {
  const cost = `about ${ownKey ? "1¢" : "1 credit"}`;
  return words ? `${cost} ${words}` : cost;
}
