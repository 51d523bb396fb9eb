#pragma once
// The engine commands besides the highlight run: their argument lists, the link rule of
// fetch_link, reading the engine's guess, and the registration of every engine command.
#include <optional>
#include <string>
#include <vector>

#include "lib/dispatcher.hpp"
#include "lib/json.hpp"

namespace tovu {

inline constexpr const char* kNotALink =
    "That isn't a link. It should start with http:// or https://.";
inline constexpr const char* kNothingToPropose =
    "Nothing to propose on \u2014 no source was given.";
inline constexpr const char* kNothingToLookThrough =
    "Nothing to look through \u2014 no source was given.";
inline constexpr const char* kNothingToPrepare = "Nothing to prepare \u2014 no source was given.";

// The trimmed link when it starts with http:// or https:// and holds no white space.
std::optional<std::string> checked_link(const std::string& url);
// The start second of detect_people: at least 0, and 0 for a value that is not finite.
std::string detect_from_arg(double from_s);
// The first line of the engine's output that is one JSON value decides: an object with a
// string "guess" is the answer, anything else gives null.
Json read_guess(const std::string& output);

// run_pipeline, propose_moments, restill, find_matches, detect_people, prepare_media,
// fetch_link and guess_kind.
void register_engine_commands(Dispatcher& dispatcher);

}  // namespace tovu
