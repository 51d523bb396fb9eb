/*
 * Turns the engine's two output streams into progress events and short tails of recent lines. On
 * standard output, a line that parses as a report becomes an event payload, and other non-blank
 * lines go to the tail; standard error goes to its tail unparsed. Both readers block until their
 * stream ends, so run_engine gives each a thread and reads the tails after waiting for them. The
 * tails are the state those threads share, which is why every access goes through a guard.
 */
#include "run/engine_output.hpp"

#include "lib/child_process.hpp"
#include "lib/text.hpp"

namespace tovu {
namespace {

// Objects with their members in ascending byte order of their names, at every depth.
Json sorted(const Json& value) {
  if (value.is_object()) {
    std::vector<std::string> names;
    for (auto it = value.begin(); it != value.end(); ++it) names.push_back(it.key());
    std::sort(names.begin(), names.end());
    Json out = Json::object();
    for (const auto& name : names) out[name] = sorted(value.at(name));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    // Elements keep their places, since order carries meaning in an array; only objects inside
    // them are rearranged.
    for (const auto& element : value) out.push_back(sorted(element));
    return out;
  }
  return value;
}

// Lines as text: bytes that are not UTF-8 become replacement characters.
std::optional<std::string> next_text_line(LineReader& reader) {
  auto line = reader.next();
  if (line && !is_valid_utf8(*line)) return utf8_lossy(*line);
  return line;
}

}  // namespace

std::optional<Progress> parse_progress(std::string_view line) {
  ParsedJson parsed = parse_json(line);
  if (!parsed.ok || !parsed.root.is_object()) return std::nullopt;
  Progress progress;
  try {
    progress = JsonReader(parsed.repeated).record<Progress>(parsed.root);
  } catch (const RecordError&) {
    // A member of the wrong type makes the whole line ordinary output, not an error.
    return std::nullopt;
  }
  // For {"stage":"cut","fraction":0.5,"eta":3}, only eta lands in further.
  for (auto it = parsed.root.begin(); it != parsed.root.end(); ++it) {
    if (it.key() != "stage" && it.key() != "fraction" && it.key() != "message") {
      progress.further[it.key()] = it.value();
    }
  }
  return progress;
}

Json progress_payload(const Progress& progress) {
  Json payload = Json::object();
  payload["stage"] = progress.stage;
  if (progress.fraction) payload["fraction"] = *progress.fraction;
  if (progress.message) payload["message"] = *progress.message;
  Json further = sorted(progress.further);
  // These cannot overwrite the three members set above when the report came from parse_progress,
  // which keeps those names out of further.
  for (auto it = further.begin(); it != further.end(); ++it) payload[it.key()] = it.value();
  return payload;
}

void OutputTail::push(std::string line) {
  lines_.with([&](std::deque<std::string>& lines) {
    lines.push_back(std::move(line));
    while (lines.size() > limit_) lines.pop_front();
  });
}

std::vector<std::string> OutputTail::lines() {
  auto copy = lines_.with([](std::deque<std::string>& lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
  });
  return copy ? std::move(*copy) : std::vector<std::string>();
}

void OutputTail::said(std::string sentence) {
  said_.with([&](std::optional<std::string>& said) { said = std::move(sentence); });
}

std::optional<std::string> OutputTail::sentence() {
  auto copy = said_.with([](std::optional<std::string>& said) { return said; });
  // Two layers of optional become one: an unusable lock and no sentence look the same to the
  // caller.
  return copy ? std::move(*copy) : std::nullopt;
}

void read_progress_lines(int fd, OutputTail& tail, const std::shared_ptr<EventSink>& events,
                         bool background) {
  LineReader reader(fd);
  while (auto raw = next_text_line(reader)) {
    std::string line = trim(*raw);
    if (line.empty()) continue;
    if (auto progress = parse_progress(line)) {
      // Kept for background jobs too, as the failure detail needs it; a blank message leaves an
      // earlier sentence standing.
      if (progress->stage == "error" && progress->message && !trim(*progress->message).empty())
        tail.said(trim(*progress->message));
      if (!background && events) events->emit(kProgressEvent, progress_payload(*progress));
      continue;
    }
    if (!background && events) {
      Json payload = Json::object();
      payload["stage"] = "log";
      payload["message"] = line;
      events->emit(kProgressEvent, payload);
    }
    // Comes last because the move empties the line that the event above still copies.
    tail.push(std::move(line));
  }
}

void collect_stderr_tail(int fd, OutputTail& tail) {
  LineReader reader(fd);
  while (auto line = next_text_line(reader)) tail.push(std::move(*line));
}

}  // namespace tovu
