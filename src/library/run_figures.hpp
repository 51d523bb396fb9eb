#pragma once
// Figures about one run beside its moments and stills: what the last render held, whether
// the cut changed since, the lengths asked for and chosen, the joins, whom the run features
// and when the cut file was written. Each reads through the caller's connection and falls
// back quietly; only the featuring count can fail.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cuts/finish.hpp"
#include "folders/app_db.hpp"

namespace tovu::library {

// The ids of the moments in the last rendered video of the run.
std::vector<int64_t> load_rendered_cut_ids(const sql::Database& db, int64_t run);

struct RenderedCut {
  int64_t clips = 0;
  double seconds = 0;
};
RenderedCut count_rendered_cut(const sql::Database& db, const std::vector<int64_t>& ids);

// The ids of the run's moments that satisfy `predicate`, ascending, joined by ",". Throws
// sql::Error.
std::string segment_signature(const sql::Database& db, int64_t run, const std::string& predicate);

bool check_needs_recut(const EngineDb& db, int64_t run);

struct AskedAndChose {
  std::optional<double> asked_seconds;
  double chose_seconds = 0;
};
AskedAndChose read_asked_and_chose(const sql::Database& db, int64_t run);
std::optional<uint32_t> read_stills_asked(const sql::Database& db, int64_t run);

struct JoinsFigure {
  std::string wanted;
  std::string rendered;
  bool dips = true;
  static void fields(auto& self, auto&& field) {
    field("wanted", self.wanted);
    field("rendered", self.rendered);
    field("dips", self.dips);
  }
};
std::optional<JoinsFigure> build_run_joins(const sql::Database& db, int64_t run,
                                           const std::optional<cuts::RunJoins>& joins);

struct Featuring {
  std::string mode;
  uint32_t targets = 0;
  std::vector<std::string> classes;
  uint32_t with_them = 0;
  uint32_t clips = 0;
  double on_screen_s = 0;
  static void fields(auto& self, auto&& field) {
    field("mode", self.mode);
    field("targets", self.targets);
    field("classes", self.classes);
    field("with_them", self.with_them);
    field("clips", self.clips);
    field("on_screen_s", self.on_screen_s);
  }
};
// Throws sql::Error when the count of moments with the targets fails.
std::optional<Featuring> read_run_featuring(const sql::Database& db, int64_t run,
                                            const std::string& in_cut, int64_t clips);

std::optional<uint64_t> cut_file_written_ms(const std::optional<std::string>& cut_path);

}  // namespace tovu::library
