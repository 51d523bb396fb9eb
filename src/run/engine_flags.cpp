/*
 * Decides which option words become engine flags. Each builder checks a word against the
 * contract's lists and returns a short argument list, empty where nothing is to be said, so
 * callers can join the pieces without testing them. Words that match the engine's default are
 * mostly left out, and unknown ones are dropped, except that the b-roll shape falls back to wide
 * and the clip length to the style's.
 */
#include "run/engine_flags.hpp"

#include "run/arg_list.hpp"
#include "run/cut_look.hpp"

namespace tovu {

void push_allowed_arg(std::vector<std::string>& args, const std::string& flag,
                      const std::string& value, std::initializer_list<std::string_view> allowed,
                      std::string_view default_value) {
  if (value != default_value && one_of(value, allowed)) push(args, {flag, value});
}

void push_word_arg(std::vector<std::string>& args, const std::string& flag, const WordList& list,
                   const std::string& value) {
  // The usual word and an unknown word end alike, with no flag, so a stale setting leaves the
  // engine on its default.
  if (value != list.usual && list.has(value)) push(args, {flag, value});
}

std::vector<std::string> shape_args(const std::string& shape) {
  if (!words().shapes.has(shape)) return {};
  return {"--format", shape};
}

// Gives one argument joined by "=", unlike the other builders here, which put flag and value in
// separate entries.
std::string broll_shape_arg(const std::string& shape) {
  const Shapes& shapes = words().shapes;
  bool kept = shape == shapes.tall || shape == shapes.square;
  return "--shape=" + (kept ? shape : shapes.wide.value);
}

std::vector<std::string> output_format_args(const Advanced& advanced) {
  std::vector<std::string> args;
  // The source shape has to be stopped here, since shape_args knows no default and would pass any
  // listed shape.
  if (advanced.format != words().shapes.source.value) append(args, shape_args(advanced.format));
  push_word_arg(args, "--quality", words().qualities, advanced.quality);
  push_word_arg(args, "--size", words().sizes, advanced.size);
  push_word_arg(args, "--sound", words().sounds, advanced.sound);
  return args;
}

std::vector<std::string> quality_and_sound_args(const Advanced& advanced) {
  std::vector<std::string> args;
  push_word_arg(args, "--quality", words().qualities, advanced.quality);
  push_word_arg(args, "--sound", words().sounds, advanced.sound);
  return args;
}

std::vector<std::string> caption_args(const ClipStyle& style) {
  std::vector<std::string> args;
  push_word_arg(args, "--caption-size", words().caption_sizes, style.caption_size);
  push_word_arg(args, "--caption-place", words().caption_places, style.caption_place);
  return args;
}

std::vector<std::string> highlight_args(const std::string& colour) {
  // A hex colour is not compared with the usual one, so it is sent whatever its value; the usual
  // colour's name is not.
  if (is_hex_colour(colour) || (colour != usual_caption_colour() && is_caption_colour_name(colour))) {
    return {"--highlight", colour};
  }
  return {};
}

std::vector<std::string> focus_args(FocusJob job, const std::optional<std::string>& focus) {
  // The same word can be valid for one job and dropped for the other, as each has its own list.
  const auto& list = job == FocusJob::Process ? words().focus.process : words().focus.clips;
  if (!focus || !has_word(list, *focus)) return {};
  return {"--focus", *focus};
}

std::vector<std::string> kind_args(const std::optional<std::string>& kind) {
  if (!kind || !has_word(words().kinds, *kind)) return {};
  return {"--kind", *kind};
}

std::vector<std::string> clip_length_args(const std::optional<std::string>& asked,
                                          const std::string& style_length) {
  const LengthLists& lengths = words().lengths;
  // Two lists are at work. An asked word outside lengths.asked gives way to the style's length.
  // One inside it wins, even if to_engine lacks it; then no --length is sent and the style's
  // length is not tried again.
  const std::string& length = asked && has_word(lengths.asked, *asked) ? *asked : style_length;
  if (!has_word(lengths.to_engine, length)) return {};
  return {"--length", length};
}

}  // namespace tovu
