#pragma once
// Subject holds: the engine records every attempt to follow a subject through a moment as a
// row of tovu.db's holds. Here: the hold in force for a moment, releasing a moment's holds,
// and settling attempts whose job ended without finishing them.
#include <cstdint>
#include <optional>
#include <vector>

#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/sqlite.hpp"
#include "people/people_db.hpp"

namespace tovu {

// The one text that says which holds may be used; statements join it in verbatim.
inline constexpr const char* kUsableHold =
    "h.current = 1 AND h.status = 'ready' AND h.quality IN ('held','partly')";

// A seed as stored: seconds in the video of the hold's file_hash, and its box.
struct HoldSeed {
  double t_s = 0;
  Box box;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("t_s", self.t_s);
    field("box", self.box);
  }
};

// The hold in force for a moment, as the interface shows it: times in project time.
struct HoldView {
  struct Seed {
    double t_s = 0;
    Box box;
    static void fields(auto& self, auto&& field) {
      field("tS", self.t_s);
      field("box", self.box);
    }
  };
  int64_t hold_id = 0;
  std::string status;
  std::optional<std::string> quality;
  std::optional<std::string> detail;
  std::optional<double> t0_s;
  double fps = 0;
  std::vector<Seed> seeds;
  Json track;    // the engine's own track, null when absent or unreadable
  Json framing;  // the engine's own framing, likewise
  static void fields(auto& self, auto&& field) {
    field("holdId", self.hold_id);
    field("status", self.status);
    field("quality", self.quality);
    field("detail", self.detail);
    field("t0S", self.t0_s);
    field("fps", self.fps);
    field("seeds", self.seeds);
    field("track", self.track);
    field("framing", self.framing);
  }
};

// Marks every attempt still 'tracking' (of one moment, or of all) as failed and interrupted,
// and leaves the newest earlier usable hold of its moment in force, else the failed attempt
// itself. One transaction: all or nothing. Answers how many attempts it settled; throws
// sql::Error with the database's words. For when no hold job runs anywhere.
size_t settle_holds(const sql::Database& db, std::optional<int64_t> segment_id);
// Settles one attempt whose job has ended, as settle_holds does, while other jobs may still
// be working on theirs: an earlier attempt still 'tracking' counts as the hold in force (its
// job makes it so when it finishes), and no flag of an attempt still tracking is touched.
// Answers how many it settled (0 when the attempt is no longer tracking).
size_t settle_hold(const sql::Database& db, int64_t hold_id);

// Hold jobs and settling meet at holds.lock beside the database. A process shares it for as
// long as its hold job runs; waiting only while a settle holds it alone, which is brief.
// None with `error` set when it cannot be had.
std::optional<FileLock> share_hold_jobs_lock(std::string& error);
// Settles the attempts no job works on any more. When no hold job runs in any process, that
// is every attempt still tracking (of the moment, or of all: settle_holds); otherwise only
// `own`, the attempt of a job that has ended, when it is known (settle_hold). Throws
// sql::Error.
size_t settle_abandoned_holds(const sql::Database& db, std::optional<int64_t> segment_id,
                              std::optional<int64_t> own = std::nullopt);

// The moment's hold in force, or none; throws CommandError.
std::optional<HoldView> hold_track(int64_t segment_id);
// Releases every hold of the moment; throws CommandError.
void unhold(int64_t segment_id);

}  // namespace tovu
