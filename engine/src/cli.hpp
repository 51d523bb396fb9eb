#pragma once
// The command lines the app builds: a subcommand, positional arguments (paths or ids), and
// flags written as "--flag value" or "--flag=value". An unknown flag, a missing value or a
// value outside a list the app itself filters is a usage error (exit 2), so that a slip on
// the app's side shows up in tests.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovu::standin {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FlagSpec {
  std::string name;  // without the leading "--"
  bool takes_value = false;
  std::vector<std::string> allowed;  // empty: any value
  bool repeats = false;
};

struct CommandSpec {
  std::string name;
  size_t min_positional = 0;
  size_t max_positional = 0;  // 0 with min 0: none; SIZE_MAX: any number
  std::vector<FlagSpec> flags;
};

class Args {
 public:
  std::vector<std::string> positional;
  bool has(const std::string& flag) const { return seen_.count(flag) > 0; }
  std::optional<std::string> value(const std::string& flag) const;
  std::vector<std::string> values(const std::string& flag) const;
  // Numbers; a value that is not one is a usage error.
  std::optional<double> number(const std::string& flag) const;
  std::optional<long long> integer(const std::string& flag) const;
  std::vector<double> number_list(const std::string& flag) const;      // "12.5,30"
  std::vector<long long> integer_list(const std::string& flag) const;  // "3,7"

 private:
  friend Args parse_args(const CommandSpec&, const std::vector<std::string>&);
  std::map<std::string, std::vector<std::string>> values_;
  std::map<std::string, int> seen_;
};

// args are the words after the subcommand.
Args parse_args(const CommandSpec& spec, const std::vector<std::string>& args);

double parse_number(const std::string& text, const std::string& what);
long long parse_integer(const std::string& text, const std::string& what);

// Value lists the app filters before it passes a flag.
namespace lists {
extern const std::vector<std::string> kFormats, kQualities, kSizes, kSounds, kProcessFocus,
    kClipFocus, kFeaturing, kKitCaptions, kClipCaptions, kCaptionSizes, kCaptionPlaces, kHighlights,
    kLogoCorners, kLogoSizes, kEndCards, kLanguages, kKinds, kLengths, kFrames, kHookPlaces,
    kShapes, kFloors;
}

// Accepts the five named highlight colours and "#" with six hexadecimal digits.
bool is_highlight_value(const std::string& value);

}  // namespace tovu::standin
