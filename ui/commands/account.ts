// The AI service, problem reports and the Claude Desktop link.
import { call, orNull, type ArgsOf, type ResultOf } from "./call";

/** What the AI server says the stored pass is good for. */
export type PassStatus = ResultOf<"ai_pass_status">;

export type ProblemReport = ArgsOf<"report_problem">;

/** `mcp_setup`'s answer; its server entry is Claude Desktop's own record, kept as it is. */
export type McpSetup = ResultOf<"mcp_setup">;

export const setAiPass = (pass: string) => call("set_ai_pass", { pass });
export const aiPassStatus = () => call("ai_pass_status");
export const signinCode = (code: string) => call("signin_code", { code });
export const subscribeAi = (email?: string | null) => call("subscribe_ai", { signIn: true, email: orNull(email) });
export const openAccountPage = () => call("open_account_page");
export const deleteAiAccount = () => call("delete_ai_account");
export const reportProblem = (report: ProblemReport) => call("report_problem", { ...report });
export const mcpSetup = () => call("mcp_setup");
export const connectClaudeDesktop = () => call("connect_claude_desktop");
