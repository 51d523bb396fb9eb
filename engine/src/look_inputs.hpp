#pragma once
// The logo and the music a render draws and mixes, read once before the render starts: the
// logo decoded to stills of the sizes drawn, the music to sound of the length needed. What
// cannot be read is left out, as a missing file is, so that no render waits on a file the
// tool keeps failing to decode.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// A number as a render's ffmpeg arguments and filter graphs carry it, to the thousandth.
std::string num(double value);

// The share of the frame's width a logo in a corner takes, by its size (s, m, l).
double logo_share(const std::string& size);

// The kind of picture the bytes begin as: "png", "jpeg" or "webp", or empty for anything else
// (a GIF, an SVG, a sound, text).
std::string logo_picture_kind(std::string_view head);

struct LogoStills {
  std::optional<fs::path> corner;  // corner_width wide
  std::optional<fs::path> card;    // card_width wide
};
// The logo read from `input` as PNG stills at the widths given (0: not wanted), in one
// decode of one frame. Both are none when the file is no picture that decodes whole.
LogoStills read_logo(const std::string& input, int corner_width, int card_width,
                     ScratchDir& scratch);

// The track read from `input` as sound, its first `length_s` seconds (less when it is
// shorter); none when no sound comes of it.
std::optional<fs::path> read_music(const std::string& input, double length_s, ScratchDir& scratch);

using Span = std::pair<double, double>;
// Where music plays in a made piece `length_s` long: the thirds of the chosen parts
// ("opening", "middle", "ending"; all three when none is chosen), in order, those that touch
// merged into one.
std::vector<Span> music_spans(double length_s, const std::vector<std::string>& parts);
// The music's gain at time t as an ffmpeg expression: `level` inside the spans, rising and
// falling over at most 0.6 s at their edges, 0 outside (to be quoted in a filter graph).
std::string music_gain_expression(const std::vector<Span>& spans, double level);

}  // namespace tovu::standin
