/*
 * Turns the words after a subcommand into an Args that commands can query, and builds the lists of
 * accepted flag values. parse_args checks names, repeats, allowed values and the number of
 * positional arguments, but keeps values as text. The typed getters convert that text when asked,
 * so a malformed number throws UsageError only once a command reads it. The lists are filled
 * during static initialisation, mostly from the shared contract, and their order in the file
 * matters.
 */
#include "cli.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "lib/contract.hpp"

namespace tovu::standin {

namespace lists {
namespace {
// The words of a list the engine takes without its usual one, which the app never passes.
std::vector<std::string> without_usual(const WordList& list) {
  std::vector<std::string> out;
  for (const auto& word : list.values) {
    if (word != list.usual) out.push_back(word);
  }
  return out;
}
// The pointer to member picks which boolean of a style to test, so one loop serves both the kit
// list and the clip list.
std::vector<std::string> caption_styles(bool CaptionStyle::*has) {
  std::vector<std::string> out;
  for (const auto& style : contract().caption_styles) {
    if (style.*has) out.push_back(style.value);
  }
  return out;
}
std::vector<std::string> named_highlights() {
  std::vector<std::string> out;
  for (const auto& colour : contract().caption_colours) {
    if (colour.value != usual_caption_colour()) out.push_back(colour.value);
  }
  return out;
}
// Must stay above kFormats and kShapes: namespace-scope objects in one file are initialised from
// top to bottom, and both read through this reference.
const Shapes& shapes = words().shapes;
}  // namespace

const std::vector<std::string> kFormats = {shapes.source.value, shapes.wide.value,
                                           shapes.tall.value, shapes.square.value};
const std::vector<std::string> kQualities = words().qualities.values;
const std::vector<std::string> kSizes = words().sizes.values;
const std::vector<std::string> kSounds = words().sounds.values;
const std::vector<std::string> kProcessFocus = words().focus.process;
const std::vector<std::string> kClipFocus = words().focus.clips;
const std::vector<std::string> kFeaturing = {"mostly", "only"};
const std::vector<std::string> kKitCaptions = caption_styles(&CaptionStyle::to_engine);
const std::vector<std::string> kClipCaptions = caption_styles(&CaptionStyle::burned);
const std::vector<std::string> kCaptionSizes = without_usual(words().caption_sizes);
const std::vector<std::string> kCaptionPlaces = without_usual(words().caption_places);
const std::vector<std::string> kHighlights = named_highlights();
const std::vector<std::string> kLogoCorners = {"top-left", "top-right", "bottom-left"};
const std::vector<std::string> kLogoSizes = {"s", "l"};
const std::vector<std::string> kEndCards = {"card", "subscribe"};
const std::vector<std::string> kLanguages = {"en", "es", "fr", "de", "pt", "ja"};
const std::vector<std::string> kKinds = words().kinds;
const std::vector<std::string> kLengths = words().lengths.to_engine;
const std::vector<std::string> kFrames = {"follow", "centre", "fit"};
const std::vector<std::string> kHookPlaces = {"middle"};
const std::vector<std::string> kShapes = {shapes.wide.value, shapes.tall.value, shapes.square.value};
const std::vector<std::string> kFloors = {"0.35", "0.55"};
}  // namespace lists

// Names must match exactly, while hex digits may be in either case. "#12aBcF" passes; "#abc" fails
// on its length.
bool is_highlight_value(const std::string& value) {
  for (const auto& name : lists::kHighlights) {
    if (value == name) return true;
  }
  if (value.size() != 7 || value[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i) {
    char c = value[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

double parse_number(const std::string& text, const std::string& what) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double value = std::strtod(begin, &end);
  // strtod stops at the first character it can't use, so the end check refuses "12s". Empty text
  // would pass that check and needs its own. The finite check refuses "nan", "inf" and numbers too
  // large for a double.
  if (text.empty() || end != begin + text.size() || !std::isfinite(value)) {
    throw UsageError(what + " needs a number, not \"" + text + "\"");
  }
  return value;
}

long long parse_integer(const std::string& text, const std::string& what) {
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars does not accept a leading plus sign, so it is stepped over first.
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // "12.0" is refused because ".0" is left over, and a number outside the range of long long is
  // refused through ec.
  if (text.empty() || ec != std::errc() || ptr != last) {
    throw UsageError(what + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

// For a flag given several times the last value wins; values() returns them all. A flag that takes
// no value gives nullopt here even when present, so ask has() for those.
std::optional<std::string> Args::value(const std::string& flag) const {
  auto it = values_.find(flag);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Args::values(const std::string& flag) const {
  auto it = values_.find(flag);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<double> Args::number(const std::string& flag) const {
  auto text = value(flag);
  if (!text) return std::nullopt;
  return parse_number(*text, "--" + flag);
}

std::optional<long long> Args::integer(const std::string& flag) const {
  auto text = value(flag);
  if (!text) return std::nullopt;
  return parse_integer(*text, "--" + flag);
}

namespace {
// Empty parts are kept: "3,,7" gives three parts, and the number parsers then refuse the middle
// one. Empty text gives one empty part, so an empty list value is an error, while an absent flag
// gives an empty list.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}
}  // namespace

std::vector<double> Args::number_list(const std::string& flag) const {
  std::vector<double> out;
  auto text = value(flag);
  if (!text) return out;
  for (const auto& part : split_commas(*text)) out.push_back(parse_number(part, "--" + flag));
  return out;
}

std::vector<long long> Args::integer_list(const std::string& flag) const {
  std::vector<long long> out;
  auto text = value(flag);
  if (!text) return out;
  for (const auto& part : split_commas(*text)) out.push_back(parse_integer(part, "--" + flag));
  return out;
}

Args parse_args(const CommandSpec& spec, const std::vector<std::string>& args) {
  Args parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A bare "--" and words with a single dash count as positional arguments; "--" does not end
    // the flags.
    if (word.rfind("--", 0) != 0 || word.size() == 2) {
      parsed.positional.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> inline_value;
    // Only the first equals sign splits, so "--name=a=b" has the value "a=b".
    auto eq = name.find('=');
    if (eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const FlagSpec* flag = nullptr;
    for (const auto& f : spec.flags) {
      if (f.name == name) flag = &f;
    }
    if (!flag) throw UsageError(spec.name + ": unknown flag --" + name);
    // Counted before the value is looked at, since has() reads this count and must also work for
    // flags without a value.
    if (parsed.seen_[name]++ > 0 && !flag->repeats) {
      throw UsageError(spec.name + ": --" + name + " given twice");
    }
    if (!flag->takes_value) {
      if (inline_value) throw UsageError(spec.name + ": --" + name + " takes no value");
      continue;
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else {
      if (i + 1 >= args.size()) throw UsageError(spec.name + ": --" + name + " needs a value");
      // The next word is taken whatever it looks like, so a value may start with dashes; moving i
      // on keeps it from being read again as a flag or positional argument.
      value = args[++i];
    }
    if (!flag->allowed.empty()) {
      bool ok = false;
      for (const auto& allowed : flag->allowed) ok = ok || allowed == value;
      if (!ok) throw UsageError(spec.name + ": --" + name + " does not take \"" + value + "\"");
    }
    parsed.values_[name].push_back(value);
  }
  size_t count = parsed.positional.size();
  // Checked after the loop, so a bad flag is reported before a wrong number of arguments.
  if (count < spec.min_positional || count > spec.max_positional) {
    throw UsageError(spec.name + ": wrong number of arguments (" + std::to_string(count) + ")");
  }
  return parsed;
}

}  // namespace tovu::standin
