// The AI service, problem reports and the Claude Desktop link.
import { call, KEPT, orNull } from "./call";
import type { EngineOutcome } from "./run";
import type { SettingsView } from "./settings";

/** What the AI server says the stored pass is good for. */
export interface PassStatus {
  name?: string;
  plan?: string;
  usedUsd?: number;
  allowanceUsd?: number;
  error?: unknown;
  [key: string]: unknown;
}

export interface ProblemReport {
  kind: "problem" | "feedback" | string;
  message: string;
  email: string;
  place: string;
  ai: string;
  errors: string[];
}

/** `mcp_setup`'s answer; its server entry is Claude Desktop's own record, kept as it is. */
export interface McpSetup {
  server: { command: string; args: string[]; env: Record<string, string> } | null;
  claudeDesktop: boolean;
  claudeDesktopState: "connected" | "other" | "absent" | string;
  claudeCodeCommand: string | null;
}

export const setAiPass = (pass: string) => call<SettingsView>("set_ai_pass", { pass });
export const aiPassStatus = () => call<PassStatus>("ai_pass_status");
export const signinCode = (code: string) => call<SettingsView>("signin_code", { code });
export const subscribeAi = (email?: string | null) => call<SettingsView>("subscribe_ai", { signIn: true, email: orNull(email) });
export const openAccountPage = () => call<null>("open_account_page");
export const deleteAiAccount = () => call<SettingsView>("delete_ai_account");
export const reportProblem = (report: ProblemReport) => call<null>("report_problem", { ...report });
export const shareFeedback = () => call<EngineOutcome>("share_feedback");
export const mcpSetup = () => call<McpSetup>("mcp_setup", {}, KEPT);
export const connectClaudeDesktop = () => call<null>("connect_claude_desktop");
