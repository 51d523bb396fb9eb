/*
 * Turns ffprobe's JSON answer, or its plain listing of packet times, into lengths in seconds. The
 * stated lengths come from the JSON: the first moving picture stream is picked, its end is worked
 * out relative to the file's start, and the format's duration stands in when that gives nothing.
 * The packet functions go another way, one building the arguments and the other parsing the lines
 * they print. Nothing is kept between calls, and a field that is missing or malformed counts as
 * not stated.
 */
#include "lib/media_span.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tovu {
namespace {

// The whole text must be one finite number once trailing blanks and a carriage return are cut, so
// "N/A" or "1.5x" gives none rather than 0 or 1.5.
std::optional<double> decimal(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<double> decimal_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return decimal(it->get_ref<const std::string&>());
}

// "HH:MM:SS.fraction", as Matroska's DURATION tag is written.
std::optional<double> clock_time(const std::string& text) {
  int hours = 0, minutes = 0;
  double seconds = 0;
  int used = 0;
  // `%n` stores how many characters were read, so text left after the seconds is refused;
  // "00:01:02.500" gives 62.5.
  if (std::sscanf(text.c_str(), "%d:%d:%lf%n", &hours, &minutes, &seconds, &used) != 3 ||
      static_cast<size_t>(used) != text.size() || hours < 0 || minutes < 0 || seconds < 0)
    return std::nullopt;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

}  // namespace

bool is_attached_picture(const Json& stream) {
  if (!stream.is_object() || !stream.contains("disposition") || !stream["disposition"].is_object()) return false;
  const Json& disposition = stream["disposition"];
  auto attached = disposition.find("attached_pic");
  if (attached == disposition.end() || !attached->is_number_integer()) return false;
  return attached->is_number_unsigned() ? attached->get<uint64_t>() > 0
                                        : attached->get<int64_t>() > 0;
}

// The pointer leads into `answer`, so it holds only while that object lives unchanged.
const Json* picture_stream(const Json& answer) {
  if (!answer.is_object()) return nullptr;
  auto streams = answer.find("streams");
  if (streams == answer.end() || !streams->is_array()) return nullptr;
  for (const auto& s : *streams) {
    if (!s.is_object()) continue;
    auto type = s.find("codec_type");
    if (type != s.end() && type->is_string() && type->get_ref<const std::string&>() == "video" &&
        !is_attached_picture(s))
      return &s;
  }
  return nullptr;
}

double file_start_s(const Json& answer) {
  const Json* format = answer.is_object() && answer.contains("format") ? &answer["format"] : nullptr;
  return format ? decimal_member(*format, "start_time").value_or(0) : 0;
}

std::optional<double> stated_file_length_s(const Json& answer) {
  if (!answer.is_object() || !answer.contains("format")) return std::nullopt;
  auto length = decimal_member(answer["format"], "duration");
  if (!length || !(*length > 0)) return std::nullopt;
  return length;
}

std::optional<double> stated_picture_end_s(const Json& answer, const Json& video) {
  std::optional<double> length = decimal_member(video, "duration");
  // A duration of 0 still counts as stated here: the tag is not tried and the result is none.
  if (!length && video.is_object() && video.contains("tags") && video["tags"].is_object()) {
    const Json& tags = video["tags"];
    auto tag = tags.find("DURATION");
    if (tag != tags.end() && tag->is_string()) length = clock_time(tag->get<std::string>());
  }
  if (!length || !(*length > 0)) return std::nullopt;
  // A stream without a start is taken to begin with the file. With a file start of 1.5, a stream
  // start of 2.0 and a length of 10, the end is 10.5.
  const double start = decimal_member(video, "start_time").value_or(file_start_s(answer));
  const double end = start - file_start_s(answer) + *length;
  if (!(end > 0) || !std::isfinite(end)) return std::nullopt;
  return end;
}

std::optional<double> stated_length_s(const Json& answer) {
  const Json* picture = picture_stream(answer);
  if (picture == nullptr) return std::nullopt;
  if (auto end = stated_picture_end_s(answer, *picture)) return end;
  return stated_file_length_s(answer);
}

std::vector<std::string> packet_times_args(const std::string& input) {
  return {"-v", "error", "-select_streams", "V:0", "-show_entries", "packet=pts_time,duration_time",
          "-of", "csv=p=0", input};
}

std::optional<double> end_of_packets_s(std::string_view listing, double file_start) {
  std::optional<double> end;
  while (!listing.empty()) {
    size_t nl = listing.find('\n');
    std::string_view line = listing.substr(0, nl);
    listing.remove_prefix(nl == std::string_view::npos ? listing.size() : nl + 1);
    size_t comma = line.find(',');
    auto pts = decimal(line.substr(0, comma));
    if (!pts) continue;
    double last = *pts;
    if (comma != std::string_view::npos) last += decimal(line.substr(comma + 1)).value_or(0);
    // The greatest end is kept, not the last line's, because packets come in decoding order and a
    // later line may be shown earlier. A packet without a readable duration counts as ending at
    // its own time.
    if (!end || last > *end) end = last;
  }
  if (!end) return std::nullopt;
  const double length = *end - file_start;
  if (!(length > 0)) return std::nullopt;
  return length;
}

}  // namespace tovu
