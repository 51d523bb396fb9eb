#include "media/media_view.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

#include "lib/digest.hpp"
#include "command/command.hpp"
#include "lib/files.hpp"
#include "lib/text.hpp"
#include "folders/work_dir.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

// A manifest as written: every member without a default must be there with its type, and
// a bad one refuses the whole manifest.
struct RawManifest {
  uint32_t version = 0;
  double duration_s = 0;
  std::string proxy;
  std::optional<StripGeometry> strip;
  std::optional<std::string> peaks;
  double peaks_hz = 0;
  int32_t rotation = 0;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("duration_s", self.duration_s);
    field("proxy", self.proxy);
    field("strip", self.strip);
    field("peaks", self.peaks);
    field("peaks_hz", self.peaks_hz);
    field("rotation", self.rotation, may_omit);
  }
};

// A version-2 manifest, or none when it is missing, unreadable or of another version.
std::optional<RawManifest> read_manifest(const fs::path& dir) {
  auto text = read_file_text(dir / "manifest.json");
  if (!text) return std::nullopt;
  auto manifest = read_json_text<RawManifest>(*text);
  if (!manifest || manifest->version != 2) return std::nullopt;
  return manifest;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The numbers of a JSON array of numbers, the one shape a peaks file has, read straight from
// the text: a long recording's file holds hundreds of thousands. Anything else (another value,
// a nested array, a number JSON would not take, text after the array) gives none.
std::optional<std::vector<double>> parse_number_array(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto skip_space = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  auto digits = [&] {
    size_t from = i;
    while (i < n && is_digit(text[i])) ++i;
    return i > from;
  };
  std::vector<double> values;
  skip_space();
  if (i == n || text[i] != '[') return std::nullopt;
  ++i;
  skip_space();
  bool more = i < n && text[i] != ']';
  while (more) {
    const size_t from = i;
    if (i < n && text[i] == '-') ++i;
    bool whole_is_zero = i < n && text[i] == '0';
    if (whole_is_zero) {
      ++i;
    } else if (!digits()) {
      return std::nullopt;
    }
    if (i < n && text[i] == '.') {
      ++i;
      if (!digits()) return std::nullopt;
    }
    bool tiny = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < n && (text[i] == '+' || text[i] == '-')) tiny = text[i++] == '-';
      if (!digits()) return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data() + from, text.data() + i, value);
    if (error == std::errc::result_out_of_range) {
      // Past what a double holds: as large as it gets, or nothing at all.
      double size = tiny || whole_is_zero ? 0.0 : std::numeric_limits<double>::infinity();
      value = text[from] == '-' ? -size : size;
    } else if (error != std::errc() || end != text.data() + i) {
      return std::nullopt;
    }
    values.push_back(value);
    skip_space();
    if (i < n && text[i] == ',') {
      ++i;
      skip_space();
    } else {
      more = false;
    }
  }
  if (i == n || text[i] != ']') return std::nullopt;
  ++i;
  skip_space();
  if (i != n) return std::nullopt;
  return values;
}

// The stored values in order, or none when the file cannot be read or is not an array of
// numbers.
std::vector<double> read_peaks(const fs::path& file) {
  auto text = read_file_text(file);
  if (!text) return {};
  auto values = parse_number_array(*text);
  return values ? std::move(*values) : std::vector<double>{};
}

// A value as the 32-bit float it is stored as, in that float's shortest form; none when it
// is not finite.
std::optional<double> as_stored(double value) {
  auto f = static_cast<float>(value);
  if (!std::isfinite(f)) return std::nullopt;
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  double shortest = 0;
  std::from_chars(buf, end, shortest);
  return shortest;
}

bool exists_in(const fs::path& dir, const std::string& name, fs::path& full) {
  full = dir / name;
  std::error_code ec;
  return fs::exists(full, ec);
}

MediaView read_early_media(const fs::path& dir) {
  MediaView view;
  auto text = read_file_text(dir / "early.json");
  if (!text) return view;
  auto strip = read_json_text<StripGeometry>(*text);
  fs::path picture;
  if (!strip || !exists_in(dir, strip->path, picture)) return view;
  view.strip_path = utf8_lossy(picture.native());
  view.strip = std::move(strip);
  return view;
}

}  // namespace

fs::path media_dir(const std::string& file_hash) {
  return resolve_work_dir() / "media" / file_hash;
}

MediaView media_view(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return {};
  fs::path dir = media_dir(file_hash);
  auto manifest = read_manifest(dir);
  if (!manifest) return read_early_media(dir);
  fs::path proxy;
  if (!exists_in(dir, manifest->proxy, proxy)) return {};
  MediaView view;
  view.ready = true;
  view.rotation = manifest->rotation;
  view.duration_s = manifest->duration_s;
  view.proxy_path = utf8_lossy(proxy.native());
  fs::path picture;
  if (manifest->strip && exists_in(dir, manifest->strip->path, picture)) {
    view.strip_path = utf8_lossy(picture.native());
    view.strip = manifest->strip;
  }
  view.peaks_hz = manifest->peaks_hz;
  if (manifest->peaks) {
    auto stored = read_peaks(dir / *manifest->peaks);
    auto answered = answer_peaks(stored, 0, stored.size());
    view.peaks = std::move(answered.values);
    if (answered.step > 1) view.peaks_hz = manifest->peaks_hz / static_cast<double>(answered.step);
  }
  return view;
}

AnsweredPeaks answer_peaks(const std::vector<double>& stored, size_t first, size_t last,
                           size_t bound) {
  AnsweredPeaks out;
  last = std::min(last, stored.size());
  if (first >= last) return out;
  size_t count = last - first;
  out.step = bound > 0 && count > bound ? (count + bound - 1) / bound : 1;
  out.values.reserve((count + out.step - 1) / out.step);
  for (size_t at = first; at < last; at += out.step) {
    if (out.step == 1) {
      out.values.push_back(as_stored(stored[at]));
      continue;
    }
    // Compared as the floats they are stored as; only the loudest is written out.
    float loudest = -1;
    for (size_t k = at; k < std::min(last, at + out.step); ++k) {
      float v = std::fabs(static_cast<float>(stored[k]));
      if (std::isfinite(v) && v > loudest) loudest = v;
    }
    out.values.push_back(loudest < 0 ? std::nullopt : as_stored(loudest));
  }
  return out;
}

PeaksStretch media_peaks(const std::string& file_hash, double from_s, double to_s) {
  PeaksStretch stretch;
  if (!is_file_hash(file_hash)) return stretch;
  fs::path dir = media_dir(file_hash);
  auto manifest = read_manifest(dir);
  double hz = manifest ? manifest->peaks_hz : 0;
  if (!manifest || !manifest->peaks || !(hz > 0) || !std::isfinite(hz)) return stretch;
  auto stored = read_peaks(dir / *manifest->peaks);
  // Clamped while still a fraction, so that no time, however far out, overflows an index.
  auto index = [&](double seconds, bool up) {
    double at = std::clamp(seconds * hz, 0.0, static_cast<double>(stored.size()));
    return static_cast<size_t>(up ? std::ceil(at) : std::floor(at));
  };
  size_t first = index(from_s, false);
  size_t last = index(to_s, true);
  auto answered = answer_peaks(stored, first, last);
  if (answered.values.empty()) return stretch;
  stretch.from_s = static_cast<double>(first) / hz;
  stretch.peaks_hz = hz / static_cast<double>(answered.step);
  stretch.peaks = std::move(answered.values);
  return stretch;
}

std::optional<MediaStrip> read_media_manifest(const std::string& file_hash) {
  return read_media_manifest(resolve_work_dir() / "media", file_hash);
}

std::optional<MediaStrip> read_media_manifest(const fs::path& media, const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return std::nullopt;
  fs::path dir = media / file_hash;
  auto manifest = read_manifest(dir);
  if (!manifest || !manifest->strip) return std::nullopt;
  fs::path picture;
  if (!exists_in(dir, manifest->strip->path, picture)) return std::nullopt;
  return MediaStrip{*manifest->strip, picture};
}

std::vector<uint8_t> growing_preview(const std::string& file_hash, uint64_t offset, uint64_t max) {
  if (!is_file_hash(file_hash)) throw CommandError(kNotAKnownVideo);
  std::vector<uint8_t> answer(8, 0);
  fs::path file = media_dir(file_hash) / "proxy.part.mp4";
  std::error_code error;
  auto opened = open_regular_file(file, error);
  if (!opened) return answer;
  const int fd = opened->fd.get();
  const uint64_t length = opened->size;
  for (int i = 0; i < 8; ++i) answer[i] = static_cast<uint8_t>(length >> (8 * i));
  if (offset >= length) return answer;
  uint64_t want = std::min({max, length - offset, kPreviewWindowLimit});
  answer.resize(8 + want);
  uint64_t got = 0;
  while (got < want) {
    ssize_t n = ::pread(fd, answer.data() + 8 + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CommandError(std::strerror(errno));
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<uint64_t>(n);
  }
  answer.resize(8 + got);
  return answer;
}

}  // namespace tovu
