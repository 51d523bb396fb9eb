#include "people/hold_request.hpp"

#include <atomic>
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

// Passes a hold job's events on, and notes the attempt its engine says it recorded.
class NotedAttempt : public EventSink {
 public:
  explicit NotedAttempt(std::shared_ptr<EventSink> next) : next_(std::move(next)) {}
  void emit(const std::string& name, const Json& payload) override {
    if (payload.is_object()) {
      auto id = payload.find("hold_id");
      if (id != payload.end() && id->is_number_integer()) hold_id_ = id->get<int64_t>();
    }
    if (next_) next_->emit(name, payload);
  }
  std::optional<int64_t> hold_id() const {
    int64_t id = hold_id_;
    return id > 0 ? std::optional<int64_t>(id) : std::nullopt;
  }

 private:
  std::shared_ptr<EventSink> next_;
  std::atomic<int64_t> hold_id_{0};
};

// After a job that did not end well: its own attempt, and whatever no job works on any
// more. Nothing here changes the reply.
void settle_after_failed_job(int64_t segment_id, std::optional<int64_t> own) {
  try {
    auto db = open_app_db_or_fail();
    if (db && db->has_holds()) settle_abandoned_holds(*db, segment_id, own);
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
  auto noted = std::make_shared<NotedAttempt>(call.events);
  RunOutcome outcome;
  {
    // Shared with every other hold job while this one runs, so no settle elsewhere takes
    // this job's attempt for an abandoned one.
    std::string lock_error;
    auto running = share_hold_jobs_lock(lock_error);
    if (!running) throw CommandError(lock_error);
    CallContext job{call.app, noted, call.caller, call.command};
    outcome =
        run_job(job, hold_job_args(args.segment_id, args.seeds, offset_s), JobKind::Foreground);
  }
  if (!outcome.ok) settle_after_failed_job(args.segment_id, noted->hold_id());
  return outcome;
}

}  // namespace tovu
