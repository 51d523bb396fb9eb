#pragma once
// What the engine says: one compact JSON progress object per stdout line, short log lines,
// and the single reply line of the direct commands. Every line is flushed at once and
// written whole under one lock; text is always valid UTF-8.
#include <string>
#include <string_view>

#include "lib/json.hpp"

namespace tovu::standin {

// A job that cannot go on: the message is one sentence for the user, the code the exit status.
struct JobError {
  int code;
  std::string message;
};

// Exit statuses beyond 0 and the job failure 1.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoTools = 3;
inline constexpr int kExitMissing = 4;
inline constexpr int kExitDatabase = 5;

// TOVU_PROGRESS=off silences progress lines (background jobs); logs still go out.
void set_progress_enabled(bool enabled);
// Direct replies keep stdout for their one JSON line; their logs go to stderr.
void set_logs_to_stderr(bool to_stderr);

// A progress line for `stage` with further members. Applies the delay, fail and hang knobs
// for the stage (after the line is out).
void progress(std::string_view stage, Json members = Json::object());
// The same with a fraction from 0 to 1.
void progress_fraction(std::string_view stage, double fraction, Json members = Json::object());
// The error line the app shows when a job fails.
void error_line(const std::string& message);
// A short readable log line.
void log_line(std::string_view text);
// Free text on stderr.
void err_line(std::string_view text);
// The one reply line of a direct command.
void reply_line(const Json& reply);

}  // namespace tovu::standin
