/*
 * Lists, adds, moves and deletes marks in `labels`. Each command loads the members of the hash
 * asked about and converts between that timeline and a member's own: load_marks adds the member's
 * offset on the way out, and locate_reel_member gives the member and its local times on the way
 * in. No row id is handed out, so move_mark and remove_mark find a mark by its video and its exact
 * start and end in milliseconds; the caller has to pass back the times it was given.
 */
#include "cuts/marks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "command/command.hpp"
#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"
#include "lib/timestamp.hpp"
#include "settings/settings_file.hpp"

namespace tovu::cuts {
namespace {

constexpr const char* kNoDbForAdd =
    "Marks are saved once the first cut is made. Make a cut first, then mark away.";
constexpr const char* kStartBeforeEnd = "A mark needs a start before its end.";
constexpr const char* kTooShort = "That would leave the mark too short to be a moment.";
constexpr const char* kOtherVideo = "A mark cannot be moved into a different video.";
constexpr const char* kMarkGone = "That mark is no longer there.";

}  // namespace

int64_t signed_seconds_to_ms(double seconds) {
  if (std::isnan(seconds)) return 0;
  double ms = std::round(seconds * 1000.0);
  // Both limits are tested before the cast, because converting a double outside the range of
  // int64_t is undefined.
  if (ms >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (ms <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

int64_t get_labels_through(const std::string& file_hash) {
  auto forgotten = load_forgotten_map();
  auto it = forgotten.find(file_hash);
  return it == forgotten.end() ? 0 : it->second.labels_through;
}

std::vector<MarkEntry> load_marks(const sql::Database& db, const std::vector<ReelMember>& members,
                                  bool positive_only, int64_t labels_through) {
  std::string sql =
      "SELECT file_hash, start_ms, end_ms, kind, note FROM labels WHERE file_hash IN (" +
      sql_placeholders(members.size()) + ")";
  if (positive_only) sql += " AND kind = 'positive'";
  // The number is written into the text, so the bound parameters stay one per member, numbered
  // from 1.
  sql += " AND id > " + std::to_string(labels_through) + " ORDER BY start_ms";
  sql::Statement st = db.prepare(sql);
  for (size_t i = 0; i < members.size(); ++i)
    st.bind(static_cast<int>(i + 1), members[i].file_hash);
  std::vector<MarkEntry> entries;
  while (st.step()) {
    std::string hash = columns::text(st, 0);
    auto member = std::find_if(members.begin(), members.end(),
                               [&](const ReelMember& m) { return m.file_hash == hash; });
    if (member == members.end()) continue;
    // With a member 60000 ms into the reel, its label at 1500 ms is given as 61.5 s.
    double offset_s = static_cast<double>(member->offset_ms) / 1000.0;
    MarkEntry entry;
    entry.start_s = static_cast<double>(columns::integer(st, 1)) / 1000.0 + offset_s;
    entry.end_s = static_cast<double>(columns::integer(st, 2)) / 1000.0 + offset_s;
    entry.kind = columns::opt_text(st, 3).value_or("positive");
    entry.note = columns::opt_text(st, 4);
    entries.push_back(std::move(entry));
  }
  // The query ordered by each video's own time, which the offsets can upset: 5 s into a member at
  // offset 60 s came before 50 s into one at offset 0, but belongs after it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MarkEntry& a, const MarkEntry& b) { return a.start_s < b.start_s; });
  return entries;
}

std::vector<MarkEntry> marks(const std::string& file_hash) {
  return in_database_words([&]() -> std::vector<MarkEntry> {
    std::optional<EngineDb> db = open_db_if_made();
    // No database means no marks yet, which is an empty list and not a failure.
    if (!db) return {};
    ReelLayout layout = load_reel_members(*db, file_hash);
    return load_marks(*db, layout.members, true, get_labels_through(file_hash));
  });
}

void add_mark(const std::string& file_hash, const std::string& source_file, double start_s,
              double end_s) {
  in_database_words([&] {
    std::optional<EngineDb> db = open_db_if_made();
    if (!db) throw CommandError(kNoDbForAdd);
    int64_t start = seconds_to_ms(start_s);
    int64_t end = seconds_to_ms(end_s);
    // Times below zero were clamped, so a span from -3 to -1 is 0 to 0 here and is refused.
    if (!(start < end)) throw CommandError(kStartBeforeEnd);
    ReelLayout layout = load_reel_members(*db, file_hash);
    MemberSpan span = locate_reel_member(layout.members, start, end);
    bool single = layout.members.size() == 1;
    // Tested again on the member's local times, since those are what the row stores.
    if (!(span.local_start_ms < span.local_end_ms)) throw CommandError(kStartBeforeEnd);
    db->prepare(
          "INSERT INTO labels (file_hash, source_file, start_ms, end_ms, note, kind, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'positive', ?6)")
        .bind(1, single ? file_hash : span.file_hash)
        .bind(2, single ? source_file : span.source_file)
        .bind(3, span.local_start_ms)
        .bind(4, span.local_end_ms)
        .bind(5, "")
        .bind(6, now_utc_text())
        .run();
  });
}

void move_mark(const std::string& file_hash, double old_start_s, double old_end_s, double start_s,
               double end_s) {
  in_database_words([&] {
    std::optional<EngineDb> db = open_db_if_made();
    if (!db) throw CommandError(kNothingMadeYet);
    // Measured on the seconds as given, before rounding: 10.0 to 10.25 is refused, 10.0 to 10.5
    // passes, and so are edges in reverse order refused.
    if (end_s - start_s < 0.4) throw CommandError(kTooShort);
    ReelLayout layout = load_reel_members(*db, file_hash);
    MemberSpan old_span =
        locate_reel_member(layout.members, seconds_to_ms(old_start_s), seconds_to_ms(old_end_s));
    MemberSpan new_span =
        locate_reel_member(layout.members, seconds_to_ms(start_s), seconds_to_ms(end_s));
    // The update changes only the times, so a mark moved across members would stay under its old
    // video with another video's times.
    if (old_span.file_hash != new_span.file_hash) throw CommandError(kOtherVideo);
    db->prepare(
          "UPDATE labels SET start_ms = ?1, end_ms = ?2 WHERE file_hash = ?3 AND start_ms = ?4 "
          "AND end_ms = ?5")
        .bind(1, new_span.local_start_ms)
        .bind(2, new_span.local_end_ms)
        .bind(3, new_span.file_hash)
        .bind(4, old_span.local_start_ms)
        .bind(5, old_span.local_end_ms)
        .run();
    // Matched rows are counted even when the times do not change, so 0 means no row had the old
    // edges.
    if (db->changes() == 0) throw CommandError(kMarkGone);
  });
}

int64_t remove_mark(const std::string& file_hash, double start_s, double end_s) {
  return in_database_words([&]() -> int64_t {
    std::optional<EngineDb> db = open_db_if_made();
    if (!db) return 0;
    ReelLayout layout = load_reel_members(*db, file_hash);
    // Converted without the clamp, so a start of -0.2 s is passed on as -200 ms and not as 0.
    MemberSpan span = locate_reel_member(layout.members, signed_seconds_to_ms(start_s),
                                         signed_seconds_to_ms(end_s));
    db->prepare("DELETE FROM labels WHERE file_hash = ?1 AND start_ms = ?2 AND end_ms = ?3")
        .bind(1, span.file_hash)
        .bind(2, span.local_start_ms)
        .bind(3, span.local_end_ms)
        .run();
    // The number of rows deleted: marks with identical edges go together, and 0 means none
    // matched, which is no error here.
    return db->changes();
  });
}

}  // namespace tovu::cuts
