// prepare: the media folder of each video: a strip of thumbnails (early.json as soon as it
// exists), a proxy that grows while it is written, the sound's peaks, and the manifest last.
// Made under the folder's lock (prepare.lock), one job at a time.
#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis.hpp"
#include "commands.hpp"
#include "db.hpp"
#include "files.hpp"
#include "knobs.hpp"
#include "lib/json.hpp"
#include "media.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {
namespace {

int even(double value) {
  return std::max(2, static_cast<int>(std::lround(value / 2)) * 2);
}

bool prepared(const fs::path& dir) {
  auto text = read_file_text(dir / "manifest.json");
  if (!text) return false;
  Json manifest = Json::parse(*text, nullptr, false);
  std::error_code ec;
  return !manifest.is_discarded() && manifest.is_object() && manifest.value("version", 0) == 2 &&
         fs::is_regular_file(dir / "proxy.mp4", ec);
}

Json make_strip(const Source& s, const fs::path& dir) {
  double duration = s.probe.duration_s;
  int count = std::clamp(static_cast<int>(std::ceil(duration / 2)), 1, 120);
  double interval = duration / count;
  int tile_w = 160;
  int tile_h =
      even(160.0 * std::max(1, s.probe.display_height) / std::max(1, s.probe.display_width));
  int columns = std::min(count, 10);
  int rows = (count + columns - 1) / columns;
  char vf[160];
  std::snprintf(vf, sizeof vf, "fps=%.6f,scale=%d:%d,setsar=1,tile=%dx%d", 1.0 / interval, tile_w,
                tile_h, columns, rows);
  PartialFile strip(dir / "strip.jpg");
  const std::string what = "Tovu couldn't make the strip of pictures for " + s.stem;
  make_with_ffmpeg({"-i", s.input, "-an", "-vf", vf, "-frames:v", "1", "-q:v", "4", "-f",
                    "image2", "-update", "1", strip.path().string()},
                   {MadeFile{&strip, {}, Expected::picture()}}, what + ".",
                   work_folder_sentence(what));
  strip.commit();
  Json geometry = Json::object();
  geometry["path"] = "strip.jpg";
  geometry["columns"] = columns;
  geometry["rows"] = rows;
  geometry["tile_width"] = tile_w;
  geometry["tile_height"] = tile_h;
  geometry["interval_s"] = interval;
  geometry["count"] = count;
  write_file_atomic(dir / "early.json", to_compact(geometry));
  return geometry;
}

void make_proxy(const Source& s, const fs::path& dir) {
  // Written in place while it grows, so the app can play it early; renamed when done.
  fs::path part = dir / "proxy.part.mp4";
  int slot = register_temp(part);
  std::vector<std::string> args = {"-i", s.input, "-map", "0:V:0"};
  if (knobs().proxy_realtime) args.insert(args.begin(), "-re");
  if (s.probe.has_audio) args.insert(args.end(), {"-map", "0:a:0"});
  args.insert(args.end(), {"-vf", "scale=-2:360", "-c:v", "libx264", "-preset", "ultrafast", "-g",
                           "60", "-keyint_min", "60", "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
  if (s.probe.has_audio) args.insert(args.end(), {"-c:a", "aac", "-ac", "2", "-b:a", "96k"});
  // The preview runs as long as the picture does: sound that runs on past it is left out.
  args.insert(args.end(), {"-t", std::to_string(s.probe.duration_s), "-movflags",
                           "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"});
  double last = -1;
  const std::string what = "Tovu couldn't make the preview of " + s.stem;
  // The preview is made in Tovu's work folder: a drive that took no more names that folder.
  Expected expected;
  expected.duration_s = s.probe.duration_s;
  expected.audio = s.probe.has_audio;
  make_with_ffmpeg_timed(
      args, MadeFile{nullptr, part, expected}, what + ".", s.probe.duration_s,
      [&](double fraction) {
        if (fraction - last < 0.05) return;
        last = fraction;
        progress_fraction("proxy", fraction, {{"file_hash", s.hash}});
      },
      work_folder_sentence(what));
  auto failure = rename_over(part, dir / "proxy.mp4");
  unregister_temp(slot);
  if (failure) throw JobError{1, "Tovu couldn't save the preview of " + s.stem + "."};
}

}  // namespace

int run_prepare(const Args& args) {
  sql::Database db = open_engine_db();
  Footage footage = open_footage_recorded(db, args.positional);
  if (args.has("no-hwaccel")) log_line("prepare: hardware decoding off");
  for (const auto& s : footage.members) {
    fs::path dir = work_dir() / "media" / s.hash;
    std::error_code ec;
    const bool force = args.has("force");
    progress_fraction("probe", 1.0, {{"file_hash", s.hash}});
    if (!force && prepared(dir)) {
      log_line("prepare: " + s.stem + " is ready");
      continue;
    }
    // One job prepares a video at a time: the proxy grows under one name the app plays while
    // it is written, so a second job at once waits, and takes what the first made as done. A
    // project's deletion holds the lock while it removes the folder: the folder and its lock
    // are then made again.
    std::string lock_error;
    auto take_lock = [&] {
      fs::create_directories(dir, ec);
      return FileLock::acquire(dir / "prepare.lock", lock_error);
    };
    std::optional<FileLock> lock = take_lock();
    for (int attempt = 0; attempt < 100 && lock && !lock->still_at(dir / "prepare.lock");
         ++attempt) {
      lock.reset();
      std::optional<FileLock> again = take_lock();
      if (!again) break;
      lock.emplace(std::move(*again));
    }
    if (!lock) {
      throw JobError{1, "Tovu couldn't prepare the preview of " + s.stem + " (" + lock_error + ")."};
    }
    // Made again from nothing, under the lock: a job still making the preview keeps its files
    // until it is done, and the lock file itself stays, so the next job locks the same one.
    if (force) {
      std::vector<fs::path> made;
      for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename() != "prepare.lock") made.push_back(entry.path());
      for (const fs::path& path : made) fs::remove_all(path, ec);
    }
    if (prepared(dir)) {
      log_line("prepare: " + s.stem + " is ready");
      continue;
    }
    progress("strip", {{"file_hash", s.hash}});
    Json strip = make_strip(s, dir);
    progress_fraction("strip", 1.0, {{"file_hash", s.hash}});

    progress_fraction("proxy", 0.0, {{"file_hash", s.hash}});
    make_proxy(s, dir);
    progress_fraction("proxy", 1.0, {{"file_hash", s.hash}});

    progress("peaks", {{"file_hash", s.hash}});
    auto analysis = load_cached_analysis(s.hash, false);
    if (!analysis) {
      analysis = analyse_source(s, false, [](double) {});
      save_analysis(s.hash, false, *analysis);
    }
    Json peaks = nullptr;
    double peaks_hz = 0;
    if (s.probe.has_audio && !analysis->peak.empty()) {
      double loudest = *std::max_element(analysis->peak.begin(), analysis->peak.end());
      Json values = Json::array();
      for (double p : analysis->peak) values.push_back(loudest > 0 ? round4(p / loudest) : 0.0);
      write_file_atomic(dir / "peaks.json", to_compact(values));
      peaks = "peaks.json";
      peaks_hz = 10;
    }
    Json manifest = Json::object();
    manifest["version"] = 2;
    manifest["duration_s"] = s.probe.duration_s;
    manifest["proxy"] = "proxy.mp4";
    manifest["strip"] = strip;
    manifest["peaks"] = peaks;
    manifest["peaks_hz"] = peaks_hz;
    manifest["rotation"] = s.probe.rotation;
    write_file_atomic(dir / "manifest.json", to_compact(manifest));
    progress_fraction("peaks", 1.0, {{"file_hash", s.hash}});
  }
  progress("done");
  return 0;
}

}  // namespace tovu::standin
