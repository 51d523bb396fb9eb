/*
 * Turns ffprobe's JSON answer about an opened video into the facts the interface needs, or into a
 * refusal worded for the user. open_video yields the open file; probe_with runs ffprobe on that
 * descriptor while another thread hashes the same file. read_probe_answer then takes the first
 * video stream, refuses unstitched dual-lens footage and works out size, rotation, rate and
 * length. If the answer states no length, a second ffprobe run reads packet times beforehand. The
 * small JSON readers give a neutral value for a missing or odd field, and their callers decide
 * whether that is a refusal.
 */
#include "media/probe.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <future>
#include <limits>
#include <set>

#include "command/command.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/json_fields.hpp"
#include "lib/media_span.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

// The whole text as a decimal floating-point number (an optional "+" sign is allowed).
std::optional<double> parse_decimal(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so a leading "+" is taken off first.
  bool plus = !text.empty() && text[0] == '+';
  if (plus) text.remove_prefix(1);
  // Once the plus is gone "+-5" would parse as -5, so a minus after a plus is refused here.
  if (text.empty() || (plus && text[0] == '-')) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Anything left over after the number refuses the whole text: "25fps" stops at the "f" and gives
  // nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Casting a double outside the integer's range is undefined, so both ends are capped before the
// cast and NaN becomes 0. Halves round away from zero: 89.5 gives 90 and -89.5 gives -90.
int32_t round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

// The pointer leads into the object itself, so it is good only while that JSON lives unchanged.
// Null covers both a missing key and a value that is not an object.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool text_is(const Json& object, const char* key, std::string_view value) {
  const Json* m = member(object, key);
  return m != nullptr && m->is_string() && m->get_ref<const std::string&>() == value;
}

// A non-negative whole number that fits 32 bits; 0 for anything else.
uint32_t dimension(const Json& stream, const char* key) {
  const Json* m = member(stream, key);
  if (m == nullptr || !m->is_number_integer()) return 0;
  // Whole numbers without a minus sign are held as unsigned. 1920 passes; 4294967297 gives 0,
  // where a plain cast would wrap it to 1.
  if (m->is_number_unsigned()) {
    auto v = m->get<uint64_t>();
    return v > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(v);
  }
  return 0;  // a negative integer
}

bool has_spherical_side_data(const Json& stream) {
  const Json* list = member(stream, "side_data_list");
  if (list == nullptr || !list->is_array()) return false;
  for (const auto& entry : *list) {
    const Json* type = member(entry, "side_data_type");
    if (type == nullptr || !type->is_string()) continue;
    std::string lower = type->get<std::string>();
    // The letters are lower-cased so that the search below ignores case; tolower needs an unsigned
    // char, as a negative value is undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("spherical") != std::string::npos) return true;
  }
  return false;
}

constexpr std::string_view kDualLensTrailer = "8db42d694ccc418790edff439fe026bf";

// Compares the file's last bytes with the trailer. The size is tested first, or the subtraction
// would wrap for a shorter file; a failed or short read counts as no trailer. pread leaves the
// descriptor's offset alone, which matters because the hash may still be reading the same
// descriptor in its own thread.
bool has_dual_lens_trailer(const OpenedFile& file) {
  char tail[kDualLensTrailer.size()];
  bool read = file.size >= sizeof tail &&
              ::pread(file.fd.get(), tail, sizeof tail,
                      static_cast<off_t>(file.size - sizeof tail)) ==
                  static_cast<ssize_t>(sizeof tail);
  return read && std::string_view(tail, sizeof tail) == kDualLensTrailer;
}

// How much wider than tall one stored pixel is: "4:3" gives about 1.333. A missing, unparsable,
// zero or negative part, as in "0:1", means square pixels.
double pixel_aspect(const Json& stream) {
  const Json* sar = member(stream, "sample_aspect_ratio");
  if (sar == nullptr || !sar->is_string()) return 1;
  const std::string& text = sar->get_ref<const std::string&>();
  auto colon = text.find(':');
  if (colon == std::string::npos) return 1;
  auto num = parse_decimal(std::string_view(text).substr(0, colon));
  auto den = parse_decimal(std::string_view(text).substr(colon + 1));
  // The negated comparisons also catch NaN, which from_chars can return for the text "nan".
  if (!num || !den || !(*num > 0) || !(*den > 0)) return 1;
  return *num / *den;
}

uint32_t clamp_to_u32(double value) {
  // Written as a negation so that NaN gives 0 along with zero and negative values.
  if (!(value > 0)) return 0;
  double r = std::round(value);
  if (r >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(r);
}

// Trailing slashes are dropped first, so "/videos/clip.mp4/" still gives "clip.mp4"; ".." names no
// file and gives an empty name.
std::string last_component(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (last == ".." || last == "/") return "";
  return utf8_lossy(last);
}

// The line without ffprobe's marks of which of its parts spoke: "[name @ 0x<address>] ".
std::string without_speaker_marks(const std::string& line) {
  std::string out;
  for (size_t at = 0; at < line.size();) {
    const size_t close = line[at] == '[' ? line.find(']', at) : std::string::npos;
    const size_t mark = close == std::string::npos ? close : line.find(" @ 0x", at);
    // " @ 0x" is five characters, so at least one must lie between it and the bracket. In "[mov @
    // 0x55c4] bad" the mark is at 4 and the bracket at 13, and characters 9 to 12 must all be hex
    // digits.
    bool address = mark != std::string::npos && mark < close && close > mark + 5;
    for (size_t i = mark + 5; address && i < close; ++i)
      address = std::isxdigit(static_cast<unsigned char>(line[i])) != 0;
    if (!address) {
      // Not a mark: one character is copied and the search goes on from the next, so other
      // bracketed text stays whole.
      out += line[at++];
      continue;
    }
    at = close + 1;
    while (at < line.size() && line[at] == ' ') ++at;
  }
  return out;
}

}  // namespace

// The first side data entry with a numeric rotation decides, and the tag is read only when there
// is none. Values are capped to 32 bits, not reduced to a single turn: 450 stays 450.
int32_t stream_rotation(const Json& stream) {
  if (!stream.is_object()) return 0;
  const Json* list = member(stream, "side_data_list");
  if (list != nullptr && list->is_array()) {
    for (const auto& entry : *list) {
      const Json* rotation = member(entry, "rotation");
      if (rotation == nullptr || !rotation->is_number()) continue;
      // Unsigned values are taken apart from signed ones because a value above the signed 64-bit
      // range would turn negative if read as int64_t.
      if (rotation->is_number_unsigned()) {
        auto v = rotation->get<uint64_t>();
        return v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                   ? std::numeric_limits<int32_t>::max()
                   : static_cast<int32_t>(v);
      }
      if (rotation->is_number_integer()) {
        return static_cast<int32_t>(std::clamp<int64_t>(rotation->get<int64_t>(),
                                                        std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
      }
      return round_to_i32(rotation->get<double>());
    }
  }
  const Json* tags = member(stream, "tags");
  const Json* rotate = tags ? member(*tags, "rotate") : nullptr;
  // The tag holds its number as text, such as "90"; text that is no number counts as no rotation.
  if (rotate != nullptr && rotate->is_string()) {
    auto value = parse_decimal(rotate->get_ref<const std::string&>());
    return value ? round_to_i32(*value) : 0;
  }
  return 0;
}

// "30000/1001" gives about 29.97, and "0/0" gives 0. A bare "25" keeps the denominator of 1 set
// below.
double parse_frame_rate(const Json* rate) {
  if (rate == nullptr || !rate->is_string()) return 0;
  std::string_view text = rate->get_ref<const std::string&>();
  auto slash = text.find('/');
  std::optional<double> num, den = 1.0;
  if (slash == std::string_view::npos) {
    num = parse_decimal(text);
  } else {
    num = parse_decimal(text.substr(0, slash));
    den = parse_decimal(text.substr(slash + 1));
  }
  if (!num || !den || *den == 0) return 0;
  return *num / *den;
}

bool is_unstitched_dual_lens(const OpenedFile& video, const Json& streams) {
  std::vector<const Json*> lenses;
  if (streams.is_array()) {
    for (const auto& s : streams) {
      // Cover art is also listed as a video stream, so it is left out of the lens count.
      if (text_is(s, "codec_type", "video") && !is_attached_picture(s)) lenses.push_back(&s);
    }
  }
  auto is_square = [](const Json& s) {
    uint32_t w = dimension(s, "width");
    // Two unreadable sizes are both 0 and would pass as equal, hence the test for a positive
    // width.
    return w > 0 && w == dimension(s, "height");
  };
  std::set<uint32_t> square_widths;
  bool all_square = true;
  for (const Json* s : lenses) {
    if (is_square(*s)) {
      square_widths.insert(dimension(*s, "width"));
    } else {
      all_square = false;
    }
  }
  // Two or more pictures must all be square and of one width: 2880x2880 twice is refused footage,
  // 2880x2880 beside 1440x1440 is not. The trailer is read only when there is a single picture.
  if (lenses.size() >= 2) return square_widths.size() == 1 && all_square;
  if (lenses.size() != 1 || !has_dual_lens_trailer(video)) return false;
  const Json& only = *lenses[0];
  if (is_square(only)) return true;
  uint32_t height = dimension(only, "height");
  // The doubling is done in 64 bits, so a large height cannot wrap. A 3840x1920 picture with the
  // trailer counts as unstitched unless spherical side data marks it.
  return !has_spherical_side_data(only) && height > 0 &&
         static_cast<uint64_t>(dimension(only, "width")) == 2ull * height;
}

static const Json* main_video_stream(const Json& answer) {
  const Json* streams = member(answer, "streams");
  if (streams == nullptr || !streams->is_array()) return nullptr;
  for (const auto& s : *streams) {
    if (s.is_object() && text_is(s, "codec_type", "video")) return &s;
  }
  return nullptr;
}

// Tells whether the packet run can be skipped. It asks the same two sources as read_probe_answer,
// so keep them in step. No video also answers true, since that answer is refused whatever its
// length.
static bool states_length(const Json& answer) {
  const Json* video = main_video_stream(answer);
  return video == nullptr || stated_picture_end_s(answer, *video) || stated_file_length_s(answer);
}

// The checks run in a fixed order: no video, unstitched lenses, picture size, length. The first
// that fails gives the user's sentence.
std::variant<VideoFacts, CommandError> read_probe_answer(const Json& answer,
                                                        const std::string& path,
                                                        const OpenedFile& file,
                                                        std::optional<double> measured_s) {
  static const Json kNoStreams = Json::array();
  const Json* streams_member = member(answer, "streams");
  const Json& streams = streams_member && streams_member->is_array() ? *streams_member : kNoStreams;
  const Json* video = main_video_stream(answer);
  if (video == nullptr) return CommandError(path + " has no video in it.");
  if (is_unstitched_dual_lens(file, streams)) {
    return CommandError(kUnstitchedText, FailureKind::NotStitched);
  }

  VideoFacts facts;
  facts.has_audio = std::any_of(streams.begin(), streams.end(), [](const Json& s) {
    return s.is_object() && text_is(s, "codec_type", "audio");
  });
  facts.width = dimension(*video, "width");
  facts.height = dimension(*video, "height");
  if (facts.width == 0 || facts.height == 0) {
    return CommandError("Tovu could not read that file's picture size.");
  }
  // Only the width is stretched for non-square pixels: 1440x1080 at 4:3 is shown as 1920x1080.
  uint32_t scaled_width = clamp_to_u32(facts.width * pixel_aspect(*video));
  facts.rotation = stream_rotation(*video);
  // A quarter turn either way (90, -90, 270) swaps the sides, so 1920x1080 is shown as 1080x1920;
  // 0 and 180 leave them.
  if (std::abs(static_cast<int64_t>(facts.rotation) % 180) == 90) {
    facts.display_width = facts.height;
    facts.display_height = scaled_width;
  } else {
    facts.display_width = scaled_width;
    facts.display_height = facts.height;
  }
  facts.fps = parse_frame_rate(member(*video, "avg_frame_rate"));
  // An average rate of "0/0" parses to 0, and the other rate is tried. A rate still 0 after that
  // does not refuse the file.
  if (!(facts.fps > 0)) facts.fps = parse_frame_rate(member(*video, "r_frame_rate"));

  // The length is the picture's, measured from the file's start as players play it: a sound
  // that runs on past the picture, or a picture that starts late, adds no picture. A file whose
  // header states no length at all is measured by its packets.
  if (auto end = stated_picture_end_s(answer, *video)) {
    facts.duration_s = *end;
  } else if (auto length = stated_file_length_s(answer)) {
    facts.duration_s = *length;
  } else if (measured_s) {
    facts.duration_s = *measured_s;
  }
  // A length that is not a finite positive number of seconds is no length at all.
  if (!(facts.duration_s > 0) || !std::isfinite(facts.duration_s)) {
    return CommandError("Tovu could not read that file's length.");
  }
  const Json* codec = member(*video, "codec_name");
  facts.video_codec = codec && codec->is_string() ? codec->get<std::string>() : "unknown";
  return facts;
}

OpenedFile open_video(const std::string& path) {
  std::error_code error;
  // A link is followed only where no other account could have put it or changed it, so a
  // name in a shared folder (a watched inbox) never leads to another of the user's files.
  auto video = open_regular_file_walked(path, FollowLinks::WhereHeld, error);
  if (video) return std::move(*video);
  // The library's own error codes are told apart first; what no branch below names ends in the
  // last throw with the system's words.
  if (error == changeable_route_error()) throw CommandError(kChangeableRoute);
  if (error == std::errc::invalid_argument) throw CommandError(cannot_open_text(path));
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
      error == std::errc::too_many_symbolic_link_levels ||
      error == std::errc::filename_too_long) {
    throw CommandError("No such file: " + path);
  }
  // A socket cannot be opened at all; a pipe, a device or a folder is not probed.
  if (error == not_regular_file_error() || error == std::errc::is_a_directory ||
      error == std::errc::no_such_device_or_address) {
    throw CommandError(cannot_open_text(path), FailureKind::Unreadable);
  }
  throw CommandError("cannot open " + path + ": " + error.message());
}

// Runs in the hashing thread, where the future keeps the exception until get() throws it again.
// Turning it into a CommandError here gives it the same type as the probe's other refusals.
std::string file_hash(const std::string& path, const OpenedFile& video) {
  try {
    return hash_video_file(video);
  } catch (const FileHashError& e) {
    throw CommandError("cannot read " + path + ": " + e.text);
  }
}

VideoProbe probe_with(const std::string& ffprobe, const std::string& path,
                      const OpenedFile& video, std::chrono::milliseconds limit) {
  // ffprobe reads the open video as its standard input, through a name of its own that
  // leads to that open file; the "file:" protocol lets it seek there, as a video whose
  // index sits at its end needs (a pipe could not).
  const std::string input = "file:/proc/self/fd/0";
  ChildSpec spec;
  spec.argv = {ffprobe, "-v",           "error",         "-print_format",
               "json",  "-show_format", "-show_streams", input};
  // A bare name is looked up on PATH; one with a slash is used as a path.
  spec.search_path = ffprobe.find('/') == std::string::npos;
  spec.own_process_group = true;
  // Only the number is lent: `video` still owns the descriptor and must stay open through both
  // ffprobe runs.
  spec.stdin_fd = video.fd.get();
  // The hash is read while ffprobe runs; its failure counts only once the probe succeeded.
  auto hashing = std::async(std::launch::async, [&] { return file_hash(path, video); });
  Completed run;
  try {
    run = run_to_end(spec, limit);
  } catch (const ChildError& e) {
    throw CommandError(std::string("ffprobe could not be run (") + e.what() + ").");
  }
  if (run.timed_out) {
    throw CommandError("That file could not be read. (ffprobe took too long to answer.)",
                       FailureKind::Unreadable);
  }
  if (!run.status.success()) {
    // ffprobe names its input in what it says; the user knows the video by its path.
    std::string said = trim(run.err);
    // The search resumes past the inserted text ("file:" is five characters), so a path that
    // itself contains the input's name is not replaced again without end.
    for (size_t at = said.find(input); at != std::string::npos;
         at = said.find(input, at + path.size() + 5)) {
      said.replace(at, input.size(), "file:" + path);
    }
    // Its lines become one sentence's parts, kept apart (a line break in a sentence shows as a
    // sign), without the marks that say which of its parts spoke ("[mov,mp4 @ 0x55c4…] ").
    std::string joined;
    for (size_t start = 0; start <= said.size();) {
      size_t end = said.find('\n', start);
      if (end == std::string::npos) end = said.size();
      const std::string line = trim(without_speaker_marks(said.substr(start, end - start)));
      if (!line.empty()) joined += (joined.empty() ? "" : "; ") + line;
      start = end + 1;
    }
    said = joined;
    throw CommandError("That file could not be read. (" + said + ")", FailureKind::Unreadable);
  }
  ParsedJson answer = parse_json(run.out);
  if (!answer.ok) throw CommandError("unreadable ffprobe output: " + answer.error);
  std::optional<double> measured;
  if (!states_length(answer.root)) {
    // A recording written as it went (a browser's WebM) states no length: its packets tell it.
    spec.argv = {ffprobe};
    // Only the arguments change; the second run keeps the same standard input and gets the full
    // time limit again.
    for (auto& word : packet_times_args(input)) spec.argv.push_back(std::move(word));
    try {
      // A failure here is not reported by itself: `measured` stays empty and read_probe_answer
      // refuses the file for its missing length.
      Completed packets = run_to_end(spec, limit);
      if (!packets.timed_out && packets.status.success())
        measured = end_of_packets_s(packets.out, file_start_s(answer.root));
    } catch (const ChildError&) {
    }
  }
  auto read = read_probe_answer(answer.root, path, video, measured);
  if (auto* refusal = std::get_if<CommandError>(&read)) throw *refusal;
  const auto& facts = std::get<VideoFacts>(read);

  VideoProbe probe;
  static_cast<VideoFacts&>(probe) = facts;
  probe.path = path;
  probe.name = last_component(path);
  // Waits for the hash if it is still running, and throws its CommandError if reading failed.
  probe.file_hash = hashing.get();
  probe.size_bytes = video.size;
  return probe;
}

}  // namespace tovu
