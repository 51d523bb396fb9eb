/*
 * Stores, switches and reads the user's picks, and ties each to a tracklet in a member's people
 * database. add_target converts the reel time, lets find_picked_box search the members around it,
 * and then writes one row or reuses the one an earlier pick of the same box left. current_targets
 * reads the rows back, and find_target_tracklet leads from such a row to the tracklet. add_target
 * and set_target_current report database errors as CommandError, while current_targets lets
 * sql::Error through to its caller.
 */
#include "people/targets.hpp"

#include <cmath>

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/timestamp.hpp"
#include "lib/sql_columns.hpp"
#include "people/people_members.hpp"

namespace tovu {

namespace {

// The same 260 ms as the probes of candidate_members; the two should change together.
constexpr int64_t kPickWindowMs = 260;

// Example: 0.123456 becomes 1234.56, then 1235, then 0.1235.
double round4(double v) {
  return std::round(v * 10000.0) / 10000.0;
}

// A box row that may answer a pick. t_ms counts in the member's own time, while distance is
// measured in reel time from the picked moment.
struct FoundBox {
  std::string member;
  int64_t t_ms = 0;
  Box box;
  std::string cls;
  int64_t self = 0;
  int64_t distance = 0;
};

std::optional<FoundBox> find_picked_box(const PeopleMembers& members, int64_t t, int64_t box_id) {
  std::optional<FoundBox> best;
  // The id is looked up in each candidate's own database, so several members may hold a box with
  // that id; the nearest in time wins.
  for (const auto& [hash, offset] : candidate_members(members, t)) {
    auto people = open_people_db(hash);
    if (!people) continue;
    auto st = people->prepare("SELECT t_ms, x0, y0, x1, y1, class, self FROM boxes WHERE id = ?1");
    st.bind(1, box_id);
    if (!st.step()) continue;
    FoundBox row{hash,
                 columns::integer(st, 0),
                 Box{columns::number(st, 1), columns::number(st, 2), columns::number(st, 3),
                     columns::number(st, 4)},
                 columns::text(st, 5),
                 columns::integer(st, 6),
                 0};
    row.distance = distance_ms(saturating_add(offset, row.t_ms), t);
    // With t = 1000, a box at reel time 1300 is refused (300 ms away), one at 1200 is accepted,
    // and one at 950 then replaces it. On a tie the earlier candidate stays.
    if ((!best && row.distance <= kPickWindowMs) || (best && row.distance < best->distance)) {
      best = std::move(row);
    }
  }
  return best;
}

std::string rounded_box_text(const Box& box) {
  return to_compact(box_json(Box{round4(box.x0), round4(box.y0), round4(box.x1), round4(box.y1)}));
}

}  // namespace

std::vector<TargetRow> current_targets(const sql::Database& db, const std::string& file_hash) {
  std::vector<TargetRow> rows;
  auto st = db.prepare(
      "SELECT id, member_hash, t_ms, box, class, box_id FROM targets WHERE file_hash = ?1 AND "
      "current = 1 ORDER BY id");
  st.bind(1, file_hash);
  while (st.step()) {
    // A column of the wrong type throws and fails the whole list, but box text that does not parse
    // only gives a zero box, and the pick stays listed.
    rows.push_back(TargetRow{columns::integer(st, 0), columns::text(st, 1), columns::integer(st, 2),
                             parse_box_json(columns::text(st, 3)), columns::text(st, 4),
                             columns::opt_integer(st, 5)});
  }
  return rows;
}

std::optional<int64_t> find_target_tracklet(const sql::Database& people,
                                            std::optional<int64_t> box_id, int64_t t_ms,
                                            const Box& box, const std::string& cls) {
  // The id must also be found at the pick's own time, so a box that carries this id at another
  // moment is not taken for it. A box without a tracklet falls through to the overlap search as
  // well.
  if (box_id) {
    try {
      auto st = people.prepare(
          "SELECT tracklet FROM boxes WHERE id = ?1 AND t_ms = ?2 AND tracklet IS NOT NULL");
      st.bind(1, *box_id);
      st.bind(2, t_ms);
      if (st.step()) return columns::integer(st, 0);
    } catch (const sql::Error&) {
      // Then by overlap.
    }
  }
  std::optional<int64_t> best;
  double best_ratio = 0;
  try {
    auto st = people.prepare(
        "SELECT tracklet, x0, y0, x1, y1 FROM boxes WHERE t_ms = ?1 AND class = ?2 AND tracklet "
        "IS NOT NULL");
    st.bind(1, t_ms);
    st.bind(2, cls);
    while (st.step()) {
      try {
        int64_t tracklet = columns::integer(st, 0);
        double ratio = box_iou(box, Box{columns::number(st, 1), columns::number(st, 2),
                                        columns::number(st, 3), columns::number(st, 4)});
        if (ratio < 0.5) continue;
        // An overlap of exactly 0.5 is enough, and between equal ratios the row read first is
        // kept.
        if (!best || ratio > best_ratio) {
          best = tracklet;
          best_ratio = ratio;
        }
      } catch (const sql::Error&) {
        // A row that cannot be read is skipped.
      }
    }
  } catch (const sql::Error&) {
    // An error of the query itself gives none, even if a match had already been found.
    return std::nullopt;
  }
  return best;
}

int64_t add_target(const std::string& file_hash, double t_s, int64_t box_id) {
  // Has to come first, because ms_from_seconds needs a finite value.
  if (!std::isfinite(t_s)) throw CommandError(kFrameUnreadable);
  int64_t t = ms_from_seconds(t_s);
  PeopleMembers members = resolve_people_members(file_hash);
  if (!members.app_db) throw CommandError(kStillGettingReady);
  // db refers into members, which therefore has to outlive the transaction and the statements.
  const EngineDb& db = *members.app_db;
  if (!db.has_targets()) throw CommandError(kBringUpToDate);
  try {
    // Searched before the transaction begins, so the write lock is not held while people databases
    // are read.
    auto found = find_picked_box(members, t, box_id);
    if (!found) throw CommandError(kBoxGone);
    if (found->self != 0) throw CommandError(kCameraCarrier);
    if (!is_shown_class(found->cls)) throw CommandError(kPeopleAndAnimalsOnly);

    // An earlier pick of the same box is looked for and the pick stored in one write, which
    // waits its turn while another writes.
    sql::Transaction transaction(db, /*immediate=*/true);
    // The key is the time of the box found, not the time asked for, so pausing a few milliseconds
    // apart on the same box leads to the same row. A row that is switched on comes before one that
    // is off, then the lowest id.
    auto earlier = db.prepare(
        "SELECT id, current FROM targets WHERE file_hash = ?1 AND member_hash = ?2 AND t_ms = ?3 "
        "AND box_id = ?4 ORDER BY current DESC, id LIMIT 1");
    earlier.bind(1, file_hash).bind(2, found->member).bind(3, found->t_ms).bind(4, box_id);
    if (earlier.step()) {
      int64_t id = columns::integer(earlier, 0);
      // A pick that was switched off is switched on again and keeps its id, and with it the
      // matches stored under that id.
      if (columns::integer(earlier, 1) == 0) {
        auto again = db.prepare("UPDATE targets SET current = 1 WHERE id = ?1");
        again.bind(1, id);
        again.run();
      }
      transaction.commit();
      return id;
    }
    auto insert = db.prepare(
        "INSERT INTO targets (file_hash, member_hash, t_ms, box, class, box_id, current, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7)");
    insert.bind(1, file_hash).bind(2, found->member).bind(3, found->t_ms);
    // find_target_tracklet tries the box id first and falls back on this rounded box, so both are
    // stored.
    insert.bind(4, rounded_box_text(found->box)).bind(5, found->cls).bind(6, box_id);
    insert.bind(7, now_utc_text());
    insert.run();
    // Read straight after the insert, since another insert on this connection would change it.
    int64_t id = db.last_insert_rowid();
    transaction.commit();
    return id;
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

void set_target_current(int64_t id, bool current) {
  auto db = open_app_db_or_fail();
  // Without the database or its table there is no pick to switch, and the call ends quietly; an id
  // that matches no row is an error below.
  if (!db || !db->has_targets()) return;
  try {
    auto st = db->prepare("UPDATE targets SET current = ?1 WHERE id = ?2");
    st.bind(1, int64_t{current ? 1 : 0}).bind(2, id);
    st.run();
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
  // SQLite counts a matched row as changed even if it already held the value, so switching a pick
  // off twice does not end up here.
  if (db->changes() == 0) throw CommandError(kNoRecordOfPick);
}

}  // namespace tovu
