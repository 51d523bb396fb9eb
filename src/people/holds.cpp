#include "people/holds.hpp"

#include <limits>

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/sql_columns.hpp"
#include "people/people_members.hpp"
#include "reel/reel_members.hpp"

namespace tovu {

namespace {

// Free JSON, or null when absent or unreadable.
Json loose_json(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return read_free_json_text(*text).value_or(Json());
}

std::vector<HoldSeed> read_seeds(const std::string& text) {
  return read_json_text<std::vector<HoldSeed>>(text).value_or(std::vector<HoldSeed>{});
}

std::optional<HoldView> read_hold(const EngineDb& db, int64_t segment_id) {
  auto st = db.prepare(
      "SELECT h.id, h.file_hash, r.file_hash, h.seeds, h.t0_ms, h.fps, h.track, h.framing, "
      "h.status, h.quality, h.detail FROM holds h JOIN runs r ON r.id = h.run_id WHERE "
      "h.segment_id = ?1 AND h.current = 1 ORDER BY h.id DESC LIMIT 1");
  st.bind(1, segment_id);
  if (!st.step()) return std::nullopt;
  int64_t id = columns::integer(st, 0);
  std::string video = columns::text(st, 1), run_video = columns::text(st, 2);
  std::string seeds_text = columns::text(st, 3);
  std::optional<int64_t> t0_ms = columns::opt_integer(st, 4);
  double fps = columns::number(st, 5);
  auto track = columns::opt_text(st, 6), framing = columns::opt_text(st, 7);
  std::string status = columns::text(st, 8);
  auto quality = columns::opt_text(st, 9), detail = columns::opt_text(st, 10);

  ReelLayout layout = load_reel_members(db, run_video);
  auto offset = layout.offsets.find(video);
  if (offset == layout.offsets.end()) return std::nullopt;
  double offset_s = seconds_of(offset->second);
  HoldView view{id,
                std::move(status),
                std::move(quality),
                std::move(detail),
                t0_ms ? std::optional<double>(seconds_of(*t0_ms) + offset_s) : std::nullopt,
                fps,
                {},
                loose_json(track),
                loose_json(framing)};
  for (const auto& seed : read_seeds(seeds_text))
    view.seeds.push_back({seed.t_s + offset_s, seed.box});
  return view;
}

// Marks the attempt failed and interrupted and, when it was its moment's hold in force,
// leaves one in force: the newest earlier usable hold, with every other attempt up to this
// one released; else, while other jobs may be working, the newest earlier attempt still
// tracking, with those between it and this one released (the ones below are its job's to
// release when it finishes); else this failed attempt, with every earlier one released.
// While other jobs may be working, no attempt still tracking is released.
void settle_attempt(const sql::Database& db, int64_t id, bool others_working) {
  auto fail = db.prepare("UPDATE holds SET status = 'failed', detail = 'interrupted' WHERE id = ?1");
  fail.bind(1, id);
  fail.run();
  auto row = db.prepare("SELECT segment_id, current FROM holds WHERE id = ?1");
  row.bind(1, id);
  if (!row.step() || row.int64(1) != 1) return;
  int64_t segment = row.int64(0);
  auto earlier = db.prepare(std::string("SELECT h.id, h.status = 'tracking' FROM holds h WHERE "
                                        "h.segment_id = ?1 AND h.id < ?2 AND ((") +
                            kUsableHold +
                            ") OR (?3 AND h.status = 'tracking')) ORDER BY h.id DESC LIMIT 1");
  earlier.bind(1, segment).bind(2, id).bind(3, int64_t{others_working ? 1 : 0});
  std::optional<int64_t> kept;
  bool kept_tracking = false;
  if (earlier.step()) {
    kept = earlier.int64(0);
    kept_tracking = earlier.int64(1) != 0;
  }
  auto release = db.prepare(
      "UPDATE holds SET current = 0 WHERE segment_id = ?1 AND id <= ?2 AND id > ?3 AND id != ?4 "
      "AND (?5 = 0 OR status != 'tracking')");
  release.bind(1, segment).bind(2, id);
  release.bind(3, kept_tracking ? *kept : std::numeric_limits<int64_t>::min());
  release.bind(4, kept.value_or(id)).bind(5, int64_t{others_working ? 1 : 0});
  release.run();
}

std::filesystem::path hold_jobs_lock_path() {
  return resolve_work_dir() / "holds.lock";
}

}  // namespace

size_t settle_holds(const sql::Database& db, std::optional<int64_t> segment_id) {
  // Immediate: a transaction that read first would be refused at once, not waited for, when
  // another connection writes.
  sql::Transaction tx(db, /*immediate=*/true);
  std::vector<int64_t> ids;
  {
    auto st = db.prepare(
        "SELECT id FROM holds WHERE status = 'tracking' AND (?1 IS NULL OR segment_id = ?1) ORDER "
        "BY id");
    st.bind(1, segment_id);
    while (st.step()) ids.push_back(st.int64(0));
  }
  for (int64_t id : ids) settle_attempt(db, id, false);
  tx.commit();
  return ids.size();
}

size_t settle_hold(const sql::Database& db, int64_t hold_id) {
  sql::Transaction tx(db, /*immediate=*/true);
  auto st = db.prepare("SELECT 1 FROM holds WHERE id = ?1 AND status = 'tracking'");
  st.bind(1, hold_id);
  if (!st.step()) return 0;
  settle_attempt(db, hold_id, true);
  tx.commit();
  return 1;
}

std::optional<FileLock> share_hold_jobs_lock(std::string& error) {
  return FileLock::acquire_shared(hold_jobs_lock_path(), error);
}

size_t settle_abandoned_holds(const sql::Database& db, std::optional<int64_t> segment_id,
                              std::optional<int64_t> own) {
  // Held alone while settling, so no hold job starts meanwhile.
  std::string error;
  if (auto alone = FileLock::try_acquire(hold_jobs_lock_path(), error)) {
    return settle_holds(db, segment_id);
  }
  return own ? settle_hold(db, *own) : 0;
}

std::optional<HoldView> hold_track(int64_t segment_id) {
  auto db = open_app_db_or_fail();
  if (!db || !db->has_holds()) return std::nullopt;
  try {
    return read_hold(*db, segment_id);
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

void unhold(int64_t segment_id) {
  auto db = open_app_db_or_fail();
  if (!db || !db->has_holds()) return;
  try {
    auto st = db->prepare("UPDATE holds SET current = 0 WHERE segment_id = ?1");
    st.bind(1, segment_id);
    st.run();
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

}  // namespace tovu
