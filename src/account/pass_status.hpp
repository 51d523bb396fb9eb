#pragma once
// What the stored AI pass is good for, as the AI server tells it.
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"

namespace tovu {

struct App;

inline constexpr const char* kNoPassSet = "No Tovu AI pass is set.";
inline constexpr const char* kAiUnreachable =
    "Tovu AI couldn't be reached. Check the internet connection.";
inline constexpr const char* kStatusNotUnderstood =
    "Tovu AI answered in a way this version doesn't understand.";
inline constexpr const char* kPassNotAccepted = "Tovu AI didn't accept the pass.";

struct MonthUsed {
  std::string month;
  double used_usd = 0;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("month", self.month);
    field("usedUsd", self.used_usd);
  }
};

// What access the server gave by hand; `ai`: whether it includes AI credits.
struct Granted {
  std::optional<bool> ai;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static constexpr bool kSkipUnset = true;
  static void fields(auto& self, auto&& field) { field("ai", self.ai); }
};

// The server's record, read strictly (a missing needed member, a repeated one or one of the
// wrong type makes it unreadable) and answered with the same names; absent members are left
// out.
struct PassStatus {
  std::string name;
  std::string month;
  double used_usd = 0;
  double allowance_usd = 0;
  std::optional<std::string> plan;
  std::optional<double> topup_usd;
  std::optional<double> topup_used_usd;
  std::optional<std::string> topup_expires;
  std::optional<double> free_usd;
  std::optional<std::string> free_expires;
  std::optional<std::string> status;
  std::optional<std::string> period_end;
  std::optional<std::vector<MonthUsed>> history;
  std::optional<Granted> granted;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static constexpr bool kSkipUnset = true;
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("month", self.month);
    field("usedUsd", self.used_usd);
    field("allowanceUsd", self.allowance_usd);
    field("plan", self.plan);
    field("topupUsd", self.topup_usd);
    field("topupUsedUsd", self.topup_used_usd);
    field("topupExpires", self.topup_expires);
    field("freeUsd", self.free_usd);
    field("freeExpires", self.free_expires);
    field("status", self.status);
    field("periodEnd", self.period_end);
    field("history", self.history);
    field("granted", self.granted);
  }
};

// The status of the stored pass; throws CommandError with the user's sentence.
PassStatus ai_pass_status(App& app);
// The record from an answer's body; none when the body does not fit it.
std::optional<PassStatus> read_pass_status(const std::string& body);

}  // namespace tovu
