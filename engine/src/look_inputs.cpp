/*
 * Prepares what a render needs for its logo and music: logo stills at the widths asked for, the
 * track as plain WAV, and the spans and volume expression that say when the music sounds. The
 * stills and the WAV are written by ffmpeg into the caller's ScratchDir, so the returned paths
 * last only as long as it does. When ffmpeg fails with a JobError, the reader logs it and returns
 * an empty result, so the job goes on without that logo or music.
 */
#include "look_inputs.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "media.hpp"
#include "output.hpp"

namespace tovu::standin {
// Three fixed decimals and no exponent: a third of a second becomes "0.333".
std::string num(double value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", value);
  return buf;
}

namespace {

// A file that cannot be opened gives an empty string and a short one just its own bytes;
// logo_picture_kind then finds no kind unless a full signature is there.
std::string head_of(const std::string& input) {
  std::ifstream file(input, std::ios::binary);
  char bytes[16] = {};
  file.read(bytes, sizeof bytes);
  return std::string(bytes, static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
}

bool made_file(const fs::path& file, std::uintmax_t at_least) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  return !ec && size >= at_least;
}

}  // namespace

// Any size but "s" and "l", unknown words included, gets the middle share.
double logo_share(const std::string& size) {
  if (size == "s") return 0.10;
  if (size == "l") return 0.20;
  return 0.14;
}

std::string logo_picture_kind(std::string_view head) {
  if (head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "png";
  if (head.substr(0, 3) == "\xFF\xD8\xFF") return "jpeg";
  // The length test guards substr(8), which throws on a head shorter than 8 bytes. "RIFF" alone is
  // not enough, as other formats such as WAV start with it too.
  if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") {
    return "webp";
  }
  return "";
}

LogoStills read_logo(const std::string& input, int corner_width, int card_width,
                     ScratchDir& scratch) {
  const std::string kind = logo_picture_kind(head_of(input));
  if (kind.empty() || (corner_width <= 0 && card_width <= 0)) return {};
  // One frame, read as the kind of picture it is; any error in it leaves the logo out.
  std::vector<std::string> args = {"-xerror", "-f", kind + "_pipe", "-i", input};
  std::vector<std::pair<int, fs::path>> wanted;
  if (corner_width > 0) wanted.emplace_back(corner_width, scratch.file("logo-corner.png"));
  if (card_width > 0) wanted.emplace_back(card_width, scratch.file("logo-card.png"));
  // For widths 200 and 600 the graph is
  // "[0:v]split=2[in0][in1];[in0]scale=200:-2[out0];[in1]scale=600:-2[out1]". The -2 keeps the
  // proportions and makes the height even.
  std::string graph = "[0:v]split=" + std::to_string(wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) graph += "[in" + std::to_string(i) + "]";
  for (size_t i = 0; i < wanted.size(); ++i) {
    graph += ";[in" + std::to_string(i) + "]scale=" + std::to_string(wanted[i].first) +
             ":-2[out" + std::to_string(i) + "]";
  }
  args.insert(args.end(), {"-filter_complex", graph});
  for (size_t i = 0; i < wanted.size(); ++i) {
    args.insert(args.end(), {"-map", "[out" + std::to_string(i) + "]", "-frames:v", "1", "-c:v",
                             "png", "-f", "image2", "-update", "1", wanted[i].second.string()});
  }
  try {
    run_ffmpeg(args, "Tovu couldn't read the logo.");
  } catch (const JobError&) {
    log_line("logo: left out, it could not be read as a picture");
    return {};
  }
  for (const auto& [width, file] : wanted) {
    if (!made_file(file, 8)) return {};
  }
  LogoStills stills;
  // The corner was added to wanted before the card, so it is at the front and the card at the
  // back; with one width both ends are the same entry.
  if (corner_width > 0) stills.corner = wanted.front().second;
  if (card_width > 0) stills.card = wanted.back().second;
  return stills;
}

std::optional<fs::path> read_music(const std::string& input, double length_s,
                                   ScratchDir& scratch) {
  fs::path sound = scratch.file("music.wav");
  try {
    // Stereo 16-bit sound takes 4 bytes a frame, so the size test below asks for 44 + 48000 * 4 /
    // 20 = 9644 bytes.
    run_ffmpeg({"-i", input, "-map", "0:a:0", "-t", num(std::max(0.1, length_s)), "-ac", "2",
                "-ar", "48000", "-c:a", "pcm_s16le", "-f", "wav", sound.string()},
               "Tovu couldn't read the music.");
  } catch (const JobError&) {
    log_line("music: left out, it could not be read as sound");
    return std::nullopt;
  }
  // At least a twentieth of a second of sound past the header: a track that gives none would
  // leave nothing to loop.
  if (!made_file(sound, 44 + 48000 * 4 / 20)) {
    log_line("music: left out, no sound came of it");
    return std::nullopt;
  }
  return sound;
}

std::vector<Span> music_spans(double length_s, const std::vector<std::string>& parts) {
  static const char* const kParts[] = {"opening", "middle", "ending"};
  auto chosen = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  // When none of the names given is known, every third is kept, as with an empty list.
  bool any = std::any_of(std::begin(kParts), std::end(kParts), chosen);
  const double third = length_s / 3;
  std::vector<Span> spans;
  for (int i = 0; i < 3; ++i) {
    if (any && !chosen(kParts[i])) continue;
    Span span{i * third, (i + 1) * third};
    // Thirds that touch become one span, so the music does not dip between them: of 90 seconds,
    // "middle" and "ending" give 30 to 90. The tolerance absorbs rounding.
    if (!spans.empty() && std::abs(spans.back().second - span.first) < 1e-9) {
      spans.back().second = span.second;
    } else {
      spans.push_back(span);
    }
  }
  return spans;
}

std::string music_gain_expression(const std::vector<Span>& spans, double level) {
  std::string gain;
  for (const auto& [a, b] : spans) {
    // A third of the span, held between 0.05 and 0.6 seconds. A span from 0 to 30 ramps for 0.6,
    // so its gain is 0.5 at 0.3 seconds; the lower bound keeps the divisor above zero.
    const double ramp = std::max(0.05, std::min(0.6, (b - a) / 3));
    std::string one = "clip(min((t-" + num(a) + ")/" + num(ramp) + ",(" + num(b) + "-t)/" +
                      num(ramp) + "),0,1)";
    gain = gain.empty() ? one : "max(" + gain + "," + one + ")";
  }
  if (gain.empty()) return "0";
  return num(level) + "*" + gain;
}

}  // namespace tovu::standin
