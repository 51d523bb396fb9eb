#pragma once
// Problem reports and ideas sent to the maker, and feedback handed to the engine's share job.
#include <string>
#include <vector>

#include "command/command.hpp"
#include "lib/json.hpp"
#include "run/engine_runner.hpp"

namespace tovu {

struct App;

inline constexpr const char* kReportUnreachable =
    "Tovu's server couldn't be reached, so that wasn't sent.";
inline constexpr const char* kReportNotSent = "That didn't send.";

// The report as the interface fills it; every value is passed on unchanged.
struct ProblemReport {
  std::string kind;
  std::string message;
  std::string email;
  std::string place;
  std::string ai;
  std::vector<std::string> errors;
  static void fields(auto& self, auto&& field) {
    field("kind", self.kind);
    field("message", self.message);
    field("email", self.email);
    field("place", self.place);
    field("ai", self.ai);
    field("errors", self.errors);
  }
};

// The request body: members sorted by name at every level, with the app's version and
// platform in "app".
std::string report_body(const ProblemReport& report);

// Sends the report (without the AI pass); throws CommandError with the user's sentence.
void report_problem(const ProblemReport& report);

// Runs the engine's share job in the foreground; answers its outcome.
RunOutcome share_feedback(CallContext& call);

}  // namespace tovu
