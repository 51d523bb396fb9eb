#pragma once
// Reading the engine's output while a job runs: progress reports become tovu://progress
// events, other lines go into bounded tails for a failure detail.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"
#include "lib/json_fields.hpp"
#include "lib/guarded.hpp"

namespace tovu {

inline constexpr const char* kProgressEvent = "tovu://progress";
inline constexpr size_t kStdoutTailLines = 60;
inline constexpr size_t kStderrTailLines = 40;

// One progress report of the engine.
struct Progress {
  std::string stage;
  std::optional<double> fraction;
  std::optional<std::string> message;
  Json further = Json::object();  // every other member, unchanged
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("stage", self.stage);
    field("fraction", self.fraction);
    field("message", self.message);
  }
};

// A trimmed line read as a progress report: a JSON object alone on the line with a string
// stage, a number or null fraction, a string or null message, none of the three twice.
std::optional<Progress> parse_progress(std::string_view line);

// The event's payload: stage, fraction (as a floating-point number), message, then the
// further members in ascending byte order of their names, objects inside sorted alike.
Json progress_payload(const Progress& progress);

// The last lines of one output stream, behind a lock of its own.
class OutputTail {
 public:
  explicit OutputTail(size_t limit) : limit_(limit) {}
  // Appends the line and drops the oldest beyond the limit; dropped when the lock is unusable.
  void push(std::string line);
  // The lines, oldest first; empty when the lock is unusable.
  std::vector<std::string> lines();
  // The sentence of the engine's last error report (stage "error" with a message), which says
  // why it stopped; none when it sent none or the lock is unusable.
  void said(std::string sentence);
  std::optional<std::string> sentence();

 private:
  size_t limit_;
  Guarded<std::deque<std::string>> lines_;
  Guarded<std::optional<std::string>> said_;
};

// Standard output until it ends: progress reports become events (none for a background
// job), an error report's message is kept as the tail's sentence, other non-blank lines go trimmed into the tail and, unless background, out as events
// with stage "log". A line that is not valid UTF-8 is read with replacement characters.
// events may be null.
void read_progress_lines(int fd, OutputTail& tail, const std::shared_ptr<EventSink>& events,
                         bool background);

// Standard error until it ends: every line as read, blank ones included, into the tail.
void collect_stderr_tail(int fd, OutputTail& tail);

}  // namespace tovu
