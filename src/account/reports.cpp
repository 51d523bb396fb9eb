#include "account/reports.hpp"

#include <nlohmann/json.hpp>

#include "account/ai_server.hpp"
#include "lib/build_info.hpp"
#include "run/engine_commands.hpp"

namespace tovu {

std::string report_body(const ProblemReport& report) {
  // nlohmann::json keeps the members of every object sorted by name.
  nlohmann::json body = {
      {"app",
       {{"ai", report.ai},
        {"arch", kBuildArch},
        {"channel", ""},
        {"os", kBuildOs},
        {"version", TOVU_VERSION}}},
      {"email", report.email},
      {"errors", report.errors},
      {"kind", report.kind},
      {"message", report.message},
      {"where", report.place},
  };
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void report_problem(const ProblemReport& report) {
  // The report carries the user's words and e-mail: it follows a redirect only within the
  // server's own origin, as the sign-in does.
  HttpClient client = sign_in_http_client();
  HttpRequest request;
  request.method = "POST";
  request.url = ai_origin() + "/v1/tovu/report";
  request.content_type = "application/json";
  request.body = report_body(report);
  request.time_limit = std::chrono::seconds(20);
  auto response = client.send(request);
  if (!response) throw CommandError(client.no_answer_text(kReportUnreachable));
  if (response->status >= 200 && response->status <= 299) return;
  throw CommandError(error_text(json_body(response->body)).value_or(kReportNotSent));
}

RunOutcome share_feedback(CallContext& call) {
  return run_job(call, {"share"}, JobKind::Foreground);
}

}  // namespace tovu
