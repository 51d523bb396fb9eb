// What a highlight run was asked for: its flags read and checked before anything else
// happens.
#include <cmath>

#include "commands.hpp"
#include "look.hpp"
#include "run_steps.hpp"

namespace tovu::standin {

namespace {

// The run's target length in seconds: "auto" (none), "<n>s", "<n>m" or plain seconds.
std::optional<double> parse_duration(const std::string& text) {
  // No value means no length was asked for; select_moments then aims at a quarter of the footage,
  // held between 6 and 90 seconds.
  if (text == "auto") return std::nullopt;
  std::string number = text;
  double unit = 1;
  // One trailing letter sets the unit and is taken off before the number is read: "2m" becomes 2
  // with unit 60 and gives 120, while "45s" and "45" both give 45.
  if (!number.empty() && (number.back() == 's' || number.back() == 'm')) {
    unit = number.back() == 'm' ? 60 : 1;
    number.pop_back();
  }
  double value = parse_number(number, "--duration");
  if (value <= 0) throw UsageError("--duration needs a length above zero");
  return value * unit;
}

}  // namespace

ProcessAsk read_process_ask(const Args& args) {
  ProcessAsk ask;
  ask.premake = args.has("premake");
  ask.no_cut = args.has("no-cut");
  ask.ai = ai_available(args.has("no-api"));
  ask.prefer = args.value("prefer").value_or("auto");
  ask.focus = args.value("focus").value_or("");
  ask.asked = parse_duration(args.value("duration").value_or("auto"));
  // A count below zero is taken as no stills, not refused.
  ask.stills_asked = std::max(0LL, args.integer("stills").value_or(0));
  ask.at_times = args.number_list("at");
  ask.target_ids = args.integer_list("targets");
  ask.featuring = args.value("featuring").value_or("");
  if (!ask.target_ids.empty() && ask.featuring.empty()) {
    throw UsageError("--targets needs --featuring");
  }
  ask.floor = args.number("floor").value_or(0);
  // Reads a length in seconds and gives whole milliseconds, so 0.25 becomes 250. A flag left out
  // counts as 0.
  auto lead = [&](const char* name) {
    double v = args.number(name).value_or(0);
    if (v < 0 || v > 5) throw UsageError(std::string("--") + name + " runs from 0 to 5");
    return static_cast<int64_t>(std::llround(v * 1000));
  };
  ask.lead_in = lead("lead-in");
  ask.lead_out = lead("lead-out");
  // Called for its range check alone; the result is dropped.
  if (args.has("fade-length")) lead("fade-length");
  // Stays null without the flag, and run_settings then leaves the look out of the run's settings.
  ask.look_json = args.has("look") ? parse_look_json(*args.value("look")) : Json();
  if (auto h = args.value("highlight"); h && !is_highlight_value(*h)) {
    throw UsageError("--highlight does not take \"" + *h + "\"");
  }
  ask.look = highlight_look(args, ask.look_json);
  return ask;
}

}  // namespace tovu::standin
