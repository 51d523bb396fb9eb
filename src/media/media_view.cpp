#include "media/media_view.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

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
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  auto manifest = try_read_record<RawManifest>(doc);
  if (!manifest || manifest->version != 2) return std::nullopt;
  return manifest;
}

// Each value as the 32-bit float it is stored as, written in that float's shortest form.
Json read_peaks(const fs::path& file) {
  Json peaks = Json::array();
  auto text = read_file_text(file);
  if (!text) return peaks;
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return peaks;
  for (const auto& v : doc) {
    if (!v.is_number()) return Json::array();
  }
  for (const auto& v : doc) {
    auto f = static_cast<float>(v.get<double>());
    if (!std::isfinite(f)) {
      peaks.push_back(nullptr);
      continue;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    double shortest = 0;
    std::from_chars(buf, end, shortest);
    peaks.push_back(shortest);
  }
  return peaks;
}

bool exists_in(const fs::path& dir, const std::string& name, fs::path& full) {
  full = dir / name;
  std::error_code ec;
  return fs::exists(full, ec);
}

Json empty_view() {
  Json view = Json::object();
  view["ready"] = false;
  view["rotation"] = 0;
  view["duration_s"] = 0.0;
  view["proxy_path"] = nullptr;
  view["strip_path"] = nullptr;
  view["strip"] = nullptr;
  view["peaks"] = Json::array();
  view["peaks_hz"] = 0.0;
  return view;
}

Json read_early_media(const fs::path& dir) {
  Json view = empty_view();
  auto text = read_file_text(dir / "early.json");
  if (!text) return view;
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return view;
  auto strip = try_read_record<StripGeometry>(doc);
  fs::path picture;
  if (!strip || !exists_in(dir, strip->path, picture)) return view;
  view["strip_path"] = utf8_lossy(picture.native());
  serialize_strip_geometry(view, strip);
  return view;
}

}  // namespace

fs::path media_dir(const std::string& file_hash) {
  return resolve_work_dir() / "media" / file_hash;
}

void serialize_strip_geometry(Json& object, const std::optional<StripGeometry>& strip) {
  object["strip"] = strip ? write_record(*strip) : Json(nullptr);
}

Json media_view(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return empty_view();
  fs::path dir = media_dir(file_hash);
  auto manifest = read_manifest(dir);
  if (!manifest) return read_early_media(dir);
  fs::path proxy;
  if (!exists_in(dir, manifest->proxy, proxy)) return empty_view();
  Json view = empty_view();
  view["ready"] = true;
  view["rotation"] = manifest->rotation;
  view["duration_s"] = manifest->duration_s;
  view["proxy_path"] = utf8_lossy(proxy.native());
  fs::path picture;
  if (manifest->strip && exists_in(dir, manifest->strip->path, picture)) {
    view["strip_path"] = utf8_lossy(picture.native());
    serialize_strip_geometry(view, manifest->strip);
  }
  if (manifest->peaks) view["peaks"] = read_peaks(dir / *manifest->peaks);
  view["peaks_hz"] = manifest->peaks_hz;
  return view;
}

std::optional<MediaStrip> read_media_manifest(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) return std::nullopt;
  fs::path dir = media_dir(file_hash);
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
