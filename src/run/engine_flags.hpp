#pragma once
// The app's words as the engine's flags: the one place that decides which word of an option
// reaches the engine, and under which flag. The words themselves are the contract's
// (lib/contract.hpp); the command-line builders of run_pipeline, find_clips, save_clips and
// recut take their pieces from here.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/contract.hpp"
#include "settings/records.hpp"

namespace tovu {

// The engine jobs whose focus words differ.
enum class FocusJob { Process, Clips };

// Appends the flag and the value when the value is one of the allowed ones and differs from
// the default the engine assumes; otherwise nothing. Comparisons are exact.
void push_allowed_arg(std::vector<std::string>& args, const std::string& flag,
                      const std::string& value, std::initializer_list<std::string_view> allowed,
                      std::string_view default_value);
// The same for one of the contract's word lists, whose usual word is never passed.
void push_word_arg(std::vector<std::string>& args, const std::string& flag, const WordList& list,
                   const std::string& value);

// --format and the shape, for any of the four shapes (none is assumed).
std::vector<std::string> shape_args(const std::string& shape);
// --shape= for the b-roll looks: tall and square pass, anything else is wide.
std::string broll_shape_arg(const std::string& shape);
// --format, --quality, --size, --sound for the values the engine knows and that differ
// from its defaults.
std::vector<std::string> output_format_args(const Advanced& advanced);
// The same without --format and --size: a clip's shape comes from its style.
std::vector<std::string> quality_and_sound_args(const Advanced& advanced);
// --caption-size and --caption-place, each when known and not the usual one.
std::vector<std::string> caption_args(const ClipStyle& style);
// --highlight: a hex colour always, a named one when it is not the usual colour.
std::vector<std::string> highlight_args(const std::string& colour);
// --focus when the word is one the job takes.
std::vector<std::string> focus_args(FocusJob job, const std::optional<std::string>& focus);
// --kind when the word is one of the clip finder's kinds.
std::vector<std::string> kind_args(const std::optional<std::string>& kind);
// --length for finding clips: the asked length when it is one a request may ask for, else
// the clip style's; passed when the engine is handed that length.
std::vector<std::string> clip_length_args(const std::optional<std::string>& asked,
                                          const std::string& style_length);

}  // namespace tovu
