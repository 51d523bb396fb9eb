#include "people/hold_request.hpp"

#include <cmath>

#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"
#include "people/holds.hpp"
#include "people/people_members.hpp"
#include "reel/reel_members.hpp"
#include "run/engine_commands.hpp"
#include "run/pipeline_command.hpp"

namespace tovu {

namespace {

// The seconds of the moment's video within its run's reel; throws CommandError.
double moment_offset_s(int64_t segment_id) {
  auto db = open_app_db_or_fail();
  if (!db) throw CommandError(kNothingSavedYet);
  try {
    auto st = db->prepare(
        "SELECT s.file_hash, r.file_hash FROM segments s JOIN runs r ON r.id = s.run_id WHERE "
        "s.id = ?1");
    st.bind(1, segment_id);
    if (!st.step()) throw CommandError(kNoRecordOfMoment);
    std::string video = columns::text(st, 0), run_video = columns::text(st, 1);
    ReelLayout layout = load_reel_members(*db, run_video);
    auto offset = layout.offsets.find(video);
    if (offset == layout.offsets.end()) throw CommandError(kMomentLeftVideo);
    return static_cast<double>(offset->second) / 1000.0;
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

// After a job that did not end well; nothing here changes the reply.
void settle_after_failed_job(int64_t segment_id) {
  try {
    auto db = open_app_db_or_fail();
    if (db && db->has_holds()) settle_holds(*db, segment_id);
  } catch (const std::exception&) {
  }
}

}  // namespace

std::optional<std::string> seed_refusal(const std::vector<SeedArg>& seeds) {
  for (const auto& seed : seeds) {
    const Box& b = seed.box;
    double values[] = {b.x0, b.y0, b.x1, b.y1};
    if (!std::isfinite(seed.t_s)) return kBoxUnreadable;
    for (double v : values) {
      if (!std::isfinite(v)) return kBoxUnreadable;
    }
    for (double v : values) {
      if (v < 0.0 || v > 1.0) return kBoxOutside;
    }
    if (!(b.x0 < b.x1) || !(b.y0 < b.y1)) return kBoxTooThin;
  }
  return std::nullopt;
}

std::vector<std::string> hold_job_args(int64_t segment_id, const std::vector<SeedArg>& seeds,
                                       double offset_s) {
  std::vector<std::string> args = {"hold", std::to_string(segment_id)};
  for (const auto& seed : seeds) {
    std::string word = shortest_decimal(seed.t_s - offset_s);
    for (double v : {seed.box.x0, seed.box.y0, seed.box.x1, seed.box.y1}) {
      word += "," + shortest_decimal(v);
    }
    args.insert(args.end(), {"--seed", word});
  }
  return args;
}

RunOutcome hold_clip(CallContext& call, const HoldArgs& args) {
  if (args.seeds.empty()) throw CommandError(kDrawABoxFirst);
  if (auto refusal = seed_refusal(args.seeds)) throw CommandError(*refusal);
  double offset_s = moment_offset_s(args.segment_id);
  RunOutcome outcome =
      run_job(call, hold_job_args(args.segment_id, args.seeds, offset_s), JobKind::Foreground);
  if (!outcome.ok) settle_after_failed_job(args.segment_id);
  return outcome;
}

}  // namespace tovu
