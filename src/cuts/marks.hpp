#pragma once
// Marks: spans of a video the user marked by hand, kept as "positive" rows of `labels`
// beside the verdict labels. Times given and answered are in the time of the hash asked
// about (reel time for a reel); rows are stored under the member video in its own time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fields.hpp"
#include "lib/sqlite.hpp"
#include "reel/reel_members.hpp"

namespace tovu::cuts {

struct MarkEntry {
  double start_s = 0;
  double end_s = 0;
  std::string kind;
  std::optional<std::string> note;
  static void fields(auto& self, auto&& field) {
    field("start_s", self.start_s);
    field("end_s", self.end_s);
    field("kind", self.kind);
    field("note", self.note);
  }
};

// The highest label id of a deleted project under this exact hash, 0 when none.
int64_t get_labels_through(const std::string& file_hash);

// The labels of every member above `labels_through`, in the time of the video or reel,
// ordered by start (stably). Only "positive" ones when `positive_only`.
std::vector<MarkEntry> load_marks(const sql::Database& db, const std::vector<ReelMember>& members,
                                  bool positive_only, int64_t labels_through);


// The command bodies. Each opens the database itself; failures are CommandError.
std::vector<MarkEntry> marks(const std::string& file_hash);
void add_mark(const std::string& file_hash, const std::string& source_file, double start_s,
              double end_s);
void move_mark(const std::string& file_hash, double old_start_s, double old_end_s, double start_s,
               double end_s);
int64_t remove_mark(const std::string& file_hash, double start_s, double end_s);

// Seconds as milliseconds without the clamp at zero: halves away from zero, saturating at
// both ends, NaN as 0.
int64_t signed_seconds_to_ms(double seconds);

}  // namespace tovu::cuts
