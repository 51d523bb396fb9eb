#pragma once
// Test knobs: environment variables prefixed TOVU_STANDIN_ that fix the clock, fail or hang
// a named step, freeze the schema level, script people, slow progress down and log every
// command line. Read once per process; the installed engine is built with
// TOVU_STANDIN_KNOBS_OFF and reads none.
#include <optional>
#include <string>
#include <vector>

namespace tovu::standin {

struct Knobs {
  std::optional<std::string> now;           // TOVU_STANDIN_NOW: fixed time stamp text
  bool hash_scorer = false;                 // TOVU_STANDIN_SCORER=hash
  bool no_words = false;                    // TOVU_STANDIN_WORDS=none
  std::optional<std::string> people;        // TOVU_STANDIN_PEOPLE: scripted tracklets (JSON)
  int delay_ms = 0;                         // TOVU_STANDIN_DELAY_MS: sleep before each line
  bool proxy_realtime = false;              // TOVU_STANDIN_PROXY_REALTIME=1: write the proxy at play speed
  std::optional<std::string> fail;          // TOVU_STANDIN_FAIL=<sub>@<stage>[:code]
  std::optional<std::string> hang;          // TOVU_STANDIN_HANG=<sub>@<stage>
  int schema_level = 0;                     // TOVU_STANDIN_SCHEMA=1..4 (0: not frozen)
  std::optional<std::string> log_file;      // TOVU_STANDIN_LOG
  std::optional<std::string> hold_quality;  // TOVU_STANDIN_HOLD_QUALITY
  std::optional<std::string> guess;         // TOVU_STANDIN_GUESS
  std::optional<std::string> ai_detail;     // TOVU_STANDIN_AI_DETAIL
};

const Knobs& knobs();
// Drops the cached reading (tests change the environment between cases).
void reload_knobs();

// The subcommand this process runs, for the fail and hang knobs.
void set_subcommand(const std::string& name);
const std::string& subcommand();

// The exit code when the fail knob names this subcommand and stage.
std::optional<int> fail_code_at(const std::string& stage);
bool hang_at(const std::string& stage);

// Time stamp text for created_at, made_at and saved.at: the fixed clock, else now.
std::string now_text();

// Appends the command line as one JSON array of strings to TOVU_STANDIN_LOG.
void log_command_line(const std::vector<std::string>& args);

}  // namespace tovu::standin
