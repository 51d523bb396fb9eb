/*
 * Turns the analysed videos in the engine's database into the list of sets to judge next.
 * judge_sets reads one entry per file hash through analysed_videos, hands them to candidate_sets,
 * and then checks the disk for the files of each set. candidate_sets touches neither database nor
 * disk: it groups the videos, packs each group, sorts the sets and drops the finished ones last.
 * The groups hold pointers into the caller's list of videos, so that list must stay as it is until
 * the sets are built; the sets hold copies.
 */
#include "sets/candidate_sets.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "cuts/cut_rules.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/json_fields.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "sets/unanswered.hpp"

namespace fs = std::filesystem;

namespace tovu::sets {
namespace {

// Footage that makes one sitting, and the least that is worth one.
constexpr double kFoldS = 360;
// Applies to the short videos left over at the end of a group: a remainder below this is dropped,
// one of 90 seconds or more still becomes a set.
constexpr double kShortestSetS = 90;
// A set this well judged with nothing waiting needs no more.
constexpr int64_t kEnoughJudged = 20;

// Videos with equal keys share a group. A video without a day is grouped with others of the same
// folder name that have none either.
struct GroupKey {
  std::string folder;
  std::optional<std::string> day;  // YYYYMMDD
  bool operator==(const GroupKey&) const = default;
};

std::string file_name(const std::string& path) {
  return utf8_lossy(fs::path(path).filename().native());
}

// The day of the first piece of the file name, between underscores, that is a 14-digit time
// stamp; a piece that carries the extension is no time stamp.
std::optional<std::string> recording_day(const std::string& name) {
  // For "a_12345678901234_b.mp4" the second piece matches and the answer is "12345678". Length and
  // digits are all that is tested, not whether they make a real date.
  size_t begin = 0;
  while (true) {
    size_t end = name.find('_', begin);
    std::string_view piece(name.data() + begin,
                           (end == std::string::npos ? name.size() : end) - begin);
    if (piece.size() == 14 &&
        std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(piece.substr(0, 8));
    if (end == std::string::npos) return std::nullopt;
    begin = end + 1;
  }
}

// Takes the last folder name alone, so videos in two folders called Trip under different parents
// can share a group.
GroupKey group_of(const std::string& path) {
  return {utf8_lossy(fs::path(path).parent_path().filename().native()),
          recording_day(fs::path(path).filename().native())};
}

// "Trip · 12/05" for the folder Trip and the 12th of May; the folder alone without a day.
std::string group_name(const GroupKey& key) {
  if (!key.day) return key.folder;
  // Relies on the eight characters recording_day gives: positions 6 and 7 are the day, 4 and 5 the
  // month.
  return key.folder + " · " + key.day->substr(6, 2) + "/" + key.day->substr(4, 2);
}

// The order of the tests matters: waiting proposals outrank the rest, and the last line is reached
// only with judgements made and none waiting. It also words sets with enough judgements, which
// candidate_sets removes afterwards.
std::string reason_for(const CandidateSet& set) {
  if (set.pending > 0) return std::to_string(set.pending) + " already waiting on a verdict";
  if (set.judged == 0 && set.paths.size() > 1)
    return "Never judged. Reeled so the sitting lands on one fold";
  if (set.judged == 0) return "Never judged";
  return std::to_string(set.judged) + " judged — short of a fold that measures";
}

CandidateSet describe(const GroupKey& group, const std::vector<const VideoEntry*>& members) {
  CandidateSet set;
  // pack_group passes the members sorted by file name, so the key does not depend on the order of
  // the database rows while the file names differ.
  for (const VideoEntry* video : members) {
    if (!set.key.empty()) set.key += "|";
    set.key += video->path;
    set.paths.push_back(video->path);
    set.duration_s += video->duration_s;
    set.judged += video->judged;
    set.pending += video->pending;
    set.candidates += video->candidates;
  }
  if (members.size() == 1) {
    set.name = file_name(members.front()->path);
    if (set.name.empty()) set.name = group_name(group);
  } else {
    set.name = group_name(group) + " · " + std::to_string(members.size()) + " videos";
  }
  set.reason = reason_for(set);
  return set;
}

// A group's sets: each long video alone, then the short ones packed in file-name order.
void pack_group(const GroupKey& group, std::vector<const VideoEntry*> members,
                std::vector<CandidateSet>& sets) {
  std::stable_sort(members.begin(), members.end(), [](const VideoEntry* a, const VideoEntry* b) {
    return fs::path(a->path).filename().native() < fs::path(b->path).filename().native();
  });
  for (const VideoEntry* video : members)
    if (video->duration_s >= kFoldS) sets.push_back(describe(group, {video}));
  // Short videos pile up until they reach kFoldS, so a set may run past it. Lengths of 200, 100,
  // 100 and 50 give one set of 400 seconds, and the last 50 are dropped.
  std::vector<const VideoEntry*> open;
  double open_s = 0;
  for (const VideoEntry* video : members) {
    if (video->duration_s >= kFoldS) continue;
    open.push_back(video);
    open_s += video->duration_s;
    if (open_s >= kFoldS) {
      sets.push_back(describe(group, open));
      open.clear();
      open_s = 0;
    }
  }
  if (!open.empty() && open_s >= kShortestSetS) sets.push_back(describe(group, open));
}

// The count a statement gives for one video; 0 when the statement fails (an older database).
int64_t count_for(const sql::Database& db, const std::string& sql,
                  const std::optional<std::string>& file_hash) {
  try {
    sql::Statement st = db.prepare(sql);
    st.bind(1, file_hash);
    return st.step() ? columns::integer(st, 0) : 0;
  } catch (const sql::Error&) {
    return 0;
  }
}

// The end of the last segment stands in for the video's length, so footage after it does not
// count. MAX picks one path when a hash was stored with several.
std::vector<VideoEntry> analysed_videos(const sql::Database& db) {
  sql::Statement st = db.prepare(
      "SELECT s.file_hash, MAX(s.source_file)                                   AS source_file, "
      "COUNT(DISTINCT s.start_ms || '-' || s.end_ms)        AS candidates, "
      "MAX(s.end_ms)                                        AS reach FROM segments s GROUP BY "
      "s.file_hash");
  const std::string pending_sql =
      std::string("SELECT COUNT(*) FROM proposals p WHERE p.file_hash = ?1 AND ") + kUnanswered;
  std::vector<VideoEntry> videos;
  while (st.step()) {
    std::optional<std::string> hash = columns::opt_text(st, 0);
    VideoEntry video;
    video.path = columns::opt_text(st, 1).value_or("");
    video.candidates = columns::integer(st, 2);
    int64_t reach = columns::opt_integer(st, 3).value_or(0);
    if (video.path.empty() || reach <= 0) continue;
    video.duration_s = static_cast<double>(reach) / 1000.0;
    video.judged =
        count_for(db, "SELECT COUNT(*) FROM proposals WHERE file_hash = ?1 AND verdict IS NOT NULL",
                  hash) +
        count_for(db, "SELECT COUNT(*) FROM labels WHERE file_hash = ?1", hash);
    video.pending = count_for(db, pending_sql, hash);
    videos.push_back(std::move(video));
  }
  return videos;
}

}  // namespace

std::vector<CandidateSet> candidate_sets(const std::vector<VideoEntry>& videos) {
  // A list searched in order, not a map, keeps the groups in the order of their first video and
  // asks no more than equality of GroupKey.
  std::vector<std::pair<GroupKey, std::vector<const VideoEntry*>>> groups;
  for (const VideoEntry& video : videos) {
    GroupKey key = group_of(video.path);
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (group == groups.end()) {
      groups.emplace_back(std::move(key), std::vector<const VideoEntry*>{});
      // emplace_back may move the groups in memory, so the iterator is taken afresh.
      group = std::prev(groups.end());
    }
    group->second.push_back(&video);
  }
  std::vector<CandidateSet> sets;
  for (const auto& [key, members] : groups) pack_group(key, members, sets);
  // Never judged first, then the longest first.
  std::stable_sort(sets.begin(), sets.end(), [](const CandidateSet& a, const CandidateSet& b) {
    if ((a.judged == 0) != (b.judged == 0)) return a.judged == 0;
    return a.duration_s > b.duration_s;
  });
  // A set with 25 judgements stays while one proposal waits; one with 20 and none waiting goes.
  std::erase_if(sets, [](const CandidateSet& set) {
    return set.judged >= kEnoughJudged && set.pending == 0;
  });
  return sets;
}

std::vector<CandidateSet> judge_sets() {
  return cuts::in_database_words([&]() -> std::vector<CandidateSet> {
    std::optional<EngineDb> db = cuts::open_db_if_made();
    if (!db) return {};
    std::vector<CandidateSet> sets = candidate_sets(analysed_videos(*db));
    for (CandidateSet& set : sets) {
      set.present = std::all_of(set.paths.begin(), set.paths.end(), is_file);
    }
    return sets;
  });
}

}  // namespace tovu::sets
