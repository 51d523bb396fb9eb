#pragma once
// A desktop without a browser: a sign-in that would wait for the browser's return answers
// at once that the browser did not open, instead of waiting for a user who is not there.
#include <filesystem>
#include <optional>
#include <string>

#include "command/desktop.hpp"

namespace tovu::testing {

class QuietDesktop : public Desktop {
 public:
  std::optional<std::string> open(const std::string&) override { return "no browser here"; }
  std::optional<std::string> reveal(const std::filesystem::path&, bool) override {
    return std::nullopt;
  }
  bool taskbar_light() override { return true; }
};

}  // namespace tovu::testing
