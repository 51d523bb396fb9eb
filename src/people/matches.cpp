/*
 * Reads a target's stored matches from the app database and places them on the project's time
 * line, then records yes or no answers against single matches. Listing joins three sources: the
 * match rows, the reel layout that gives each video its offset, and each video's people database
 * for the span and picture. With no database or no targets, listing gives an empty list while
 * answering throws.
 */
#include "people/matches.hpp"

#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/sql_columns.hpp"
#include "lib/text.hpp"
#include "people/people_db.hpp"
#include "people/people_members.hpp"
#include "people/targets.hpp"
#include "reel/reel_members.hpp"

namespace tovu {

namespace {

// A tracklet's first and last frame; none when it cannot be read.
std::optional<std::pair<int64_t, int64_t>> tracklet_span(const sql::Database& people,
                                                         int64_t tracklet) {
  try {
    auto st = people.prepare("SELECT start_ms, end_ms FROM tracklets WHERE id = ?1");
    st.bind(1, tracklet);
    if (!st.step()) return std::nullopt;
    return std::pair{columns::integer(st, 0), columns::integer(st, 1)};
  } catch (const sql::Error&) {
    // Caught here so that one unreadable tracklet costs its match only the span; let through, it
    // would reach target_matches and fail the whole list.
    return std::nullopt;
  }
}

std::vector<MatchView> list_matches(const EngineDb& db, int64_t target_id) {
  auto project = db.prepare("SELECT file_hash FROM targets WHERE id = ?1");
  project.bind(1, target_id);
  if (!project.step()) return {};
  ReelLayout layout = load_reel_members(db, columns::text(project, 0));

  auto st = db.prepare(
      "SELECT id, round, rank, member_hash, tracklet, t_ms, box, verdict FROM target_matches "
      "WHERE target_id = ?1 ORDER BY round, rank");
  st.bind(1, target_id);
  PeopleDbCache cache;
  std::vector<MatchView> out;
  while (st.step()) {
    int64_t id = columns::integer(st, 0), round = columns::integer(st, 1),
            rank = columns::integer(st, 2);
    std::string member = columns::text(st, 3);
    int64_t tracklet = columns::integer(st, 4), t_ms = columns::integer(st, 5);
    std::string box = columns::text(st, 6), verdict = columns::text(st, 7);
    auto offset = layout.offsets.find(member);
    // A video that has left the reel has no offset to place the match at, so it is dropped and the
    // ranks returned may have gaps.
    if (offset == layout.offsets.end()) continue;
    const sql::Database* people = cache.get(member);
    auto span = people ? tracklet_span(*people, tracklet) : std::nullopt;
    // Without a span the match's own frame serves as both ends: t_ms 3000 at offset 60000 gives
    // start 63 s and, with the 500 ms added to the end below, end 63.5 s.
    auto [start, end] = span.value_or(std::pair{t_ms, t_ms});
    int64_t at = offset->second;
    out.push_back(
        MatchView{id, round, rank, seconds_of(saturating_add(at, t_ms)),
                  seconds_of(saturating_add(at, start)),
                  seconds_of(saturating_add(saturating_add(at, end), 500)), parse_box_json(box),
                  people ? tracklet_thumb(*people, tracklet) : std::nullopt, std::move(verdict)});
  }
  return out;
}

}  // namespace

std::vector<MatchView> target_matches(int64_t target_id) {
  auto db = open_app_db_or_fail();
  if (!db || !db->has_targets()) return {};
  try {
    return list_matches(*db, target_id);
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
}

void set_match_verdict(int64_t match_id, const std::string& verdict) {
  if (verdict != "yes" && verdict != "no") throw CommandError(verdict + kNotAnAnswer);
  auto db = open_app_db_or_fail();
  if (!db || !db->has_targets()) throw CommandError(kNoRecordOfMatch);
  try {
    auto st = db->prepare("UPDATE target_matches SET verdict = ?1 WHERE id = ?2");
    st.bind(1, verdict).bind(2, match_id);
    st.run();
  } catch (const sql::Error& e) {
    throw CommandError(e.what());
  }
  // An UPDATE that finds no row is no SQL error, so an unknown id shows only in this count;
  // repeating the same verdict still counts its row.
  if (db->changes() == 0) throw CommandError(kNoRecordOfMatch);
}

}  // namespace tovu
