/*
 * Turns what the engine has to say into single flushed lines on stdout or stderr. Both progress
 * calls end in emit, which waits, writes and then may throw or hang as the knobs say, so reporting
 * a stage can end the job. Output goes through write_line and its lock. The two switches decide
 * where later lines go, so they belong before the first message.
 */
#include "output.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "knobs.hpp"
#include "lib/text.hpp"

namespace tovu::standin {
namespace {

std::mutex g_lock;
bool g_progress = true;
bool g_logs_to_stderr = false;

void write_line(FILE* stream, const std::string& text) {
  std::lock_guard<std::mutex> guard(g_lock);
  // The newline joins the text before the one fwrite, so no other thread's line can land between
  // them.
  std::string line = text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

// One line of text: no line breaks inside, valid UTF-8.
std::string one_line(std::string_view text) {
  std::string clean = utf8_lossy(text);
  for (char& c : clean) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return clean;
}

void emit(std::string_view stage, Json members) {
  // The delay runs even with progress lines off, as do the fail and hang checks below.
  if (knobs().delay_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(knobs().delay_ms));
  }
  std::string name(stage);
  if (g_progress) {
    Json line = Json::object();
    line["stage"] = name;
    for (auto& [key, value] : members.items()) {
      // A member called "stage" is dropped, so it cannot replace the real one.
      if (key != "stage") line[key] = value;
    }
    write_line(stdout, to_compact(line));
  }
  if (auto code = fail_code_at(name)) {
    throw JobError{*code, "Tovu was told to stop at " + name + " for a test."};
  }
  if (hang_at(name)) {
    log_line("hanging at " + name + " until stopped");
    // pause returns once a signal handler has returned, hence the loop.
    for (;;) ::pause();
  }
}

}  // namespace

void set_progress_enabled(bool enabled) {
  g_progress = enabled;
}
void set_logs_to_stderr(bool to_stderr) {
  g_logs_to_stderr = to_stderr;
}

void progress(std::string_view stage, Json members) {
  emit(stage, std::move(members));
}

void progress_fraction(std::string_view stage, double fraction, Json members) {
  // NaN and infinity become 0, as clamp would let NaN through.
  if (!std::isfinite(fraction)) fraction = 0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  Json with = Json::object();
  // Kept to three decimals: 0.12345 becomes 123.45, rounds to 123 and goes out as 0.123.
  with["fraction"] = std::round(fraction * 1000) / 1000;
  for (auto& [key, value] : members.items()) with[key] = value;
  emit(stage, std::move(with));
}

void error_line(const std::string& message) {
  if (!g_progress) {
    err_line(message);
    return;
  }
  Json line = Json::object();
  line["stage"] = "error";
  line["message"] = one_line(message);
  write_line(stdout, to_compact(line));
}

void log_line(std::string_view text) {
  write_line(g_logs_to_stderr ? stderr : stdout, one_line(text));
}

void err_line(std::string_view text) {
  write_line(stderr, one_line(text));
}

void reply_line(const Json& reply) {
  write_line(stdout, to_compact(reply));
}

}  // namespace tovu::standin
