/*
 * Turns a set of environment variables into one cached Knobs value on first use, then answers from
 * it whether a step fails or hangs, what time to stamp and where to log the command line. The
 * cache and the subcommand name are process globals without a lock. set_subcommand has to run
 * before fail_code_at or hang_at, because both match the knob against that name.
 */
#include "knobs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "lib/json.hpp"
#include "lib/text.hpp"
#include "lib/timestamp.hpp"

namespace tovu::standin {
namespace {

std::optional<Knobs> g_knobs;
std::string g_subcommand;

#ifdef TOVU_STANDIN_KNOBS_OFF
// The installed engine: no knob is read, so every one keeps its default.
Knobs read_knobs() {
  return {};
}
#else
// A variable set to nothing counts as not set, so a knob read through here holds either text or
// none.
std::optional<std::string> non_empty(const char* name) {
  auto value = env_text(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

int int_knob(const char* name, int fallback) {
  auto text = non_empty(name);
  if (!text) return fallback;
  int value = fallback;
  // The whole text must be a number that fits: "12" gives 12, while "12x", "+5" or an overflowing
  // value gives the fallback.
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  return (ec == std::errc() && ptr == text->data() + text->size()) ? value : fallback;
}

Knobs read_knobs() {
  Knobs k;
  k.now = non_empty("TOVU_STANDIN_NOW");
  k.hash_scorer = env_text("TOVU_STANDIN_SCORER").value_or("") == "hash";
  k.no_words = env_text("TOVU_STANDIN_WORDS").value_or("") == "none";
  k.people = non_empty("TOVU_STANDIN_PEOPLE");
  k.delay_ms = std::max(0, int_knob("TOVU_STANDIN_DELAY_MS", 0));
  k.proxy_realtime = int_knob("TOVU_STANDIN_PROXY_REALTIME", 0) == 1;
  k.fail = non_empty("TOVU_STANDIN_FAIL");
  k.hang = non_empty("TOVU_STANDIN_HANG");
  int level = int_knob("TOVU_STANDIN_SCHEMA", 0);
  // Out of range means not frozen, not the nearest level: 7 gives 0.
  k.schema_level = (level >= 1 && level <= 4) ? level : 0;
  k.log_file = non_empty("TOVU_STANDIN_LOG");
  k.hold_quality = non_empty("TOVU_STANDIN_HOLD_QUALITY");
  k.guess = non_empty("TOVU_STANDIN_GUESS");
  k.ai_detail = non_empty("TOVU_STANDIN_AI_DETAIL");
  return k;
}
#endif

// "<sub>@<stage>" matches this process's subcommand and the stage; gives the rest after it.
std::optional<std::string> match_step(const std::optional<std::string>& knob,
                                      const std::string& stage) {
  if (!knob) return std::nullopt;
  std::string want = g_subcommand + "@" + stage;
  if (knob->compare(0, want.size(), want) != 0) return std::nullopt;
  std::string rest = knob->substr(want.size());
  // The stage name must end here or go on with ":". For the stage "render", "cut@render:3" gives
  // ":3" and "cut@render2" does not match.
  if (!rest.empty() && rest[0] != ':') return std::nullopt;
  return rest;
}

}  // namespace

const Knobs& knobs() {
  if (!g_knobs) g_knobs = read_knobs();
  return *g_knobs;
}

// Ends the life of the value knobs() refers to, so no reference to it may be kept across this
// call.
void reload_knobs() {
  g_knobs.reset();
}

void set_subcommand(const std::string& name) {
  g_subcommand = name;
}
const std::string& subcommand() {
  return g_subcommand;
}

std::optional<int> fail_code_at(const std::string& stage) {
  auto rest = match_step(knobs().fail, stage);
  if (!rest) return std::nullopt;
  int code = 1;
  // A bare ":" or a code outside 1 to 255 keeps 1, so a matched step still ends with a failure.
  if (rest->size() > 1) {
    int parsed = 0;
    auto [ptr, ec] = std::from_chars(rest->data() + 1, rest->data() + rest->size(), parsed);
    if (ec == std::errc() && ptr == rest->data() + rest->size() && parsed > 0 && parsed < 256) {
      code = parsed;
    }
  }
  return code;
}

bool hang_at(const std::string& stage) {
  auto rest = match_step(knobs().hang, stage);
  // Hanging takes no suffix, so "cut@render:3" does not hang.
  return rest && rest->empty();
}

std::string now_text() {
  return knobs().now ? *knobs().now : now_utc_text();
}

void log_command_line(const std::vector<std::string>& args) {
  const auto& file = knobs().log_file;
  if (!file) return;
  Json line = Json::array();
  for (const auto& arg : args) line.push_back(utf8_lossy(arg));
  std::string text = to_compact(line) + "\n";
  // One write with O_APPEND keeps lines whole when several engines log at once.
  int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace tovu::standin
