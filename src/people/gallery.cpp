/*
 * Answers three questions about a recording from the people databases of its members: how far the
 * scan is, which tracklets to show as gallery tiles, and which boxes lie on the frame nearest a
 * given time. Each starts by resolving the file hash to members, then opens their databases and
 * merges what they hold. Times in a database are local to its member; adding the member's offset
 * puts them on the recording's timeline. A member without a database is passed over, though the
 * scan still counts its expected frames.
 */
#include "people/gallery.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "command/command.hpp"
#include "lib/sql_columns.hpp"
#include "people/targets.hpp"

namespace tovu {

namespace {

constexpr int64_t kFrameStepMs = 500;
// Exclusive bound: a frame 260 ms away is accepted, one 261 ms away is not. With frames 500 ms
// apart, a time between two of them is at most 250 ms from the nearer.
constexpr int64_t kNearestFrameMs = 261;
// The order is the rank: read_scan_state reports the lowest rank among the members, so a new state
// must go in at its place in the sequence.
constexpr std::array<const char*, 4> kProgress = {"detecting", "tracking", "embedding", "done"};

// Frames expected over a length: one per 500 ms, rounded up; 0 below 1 ms.
int64_t frames_for(int64_t duration_ms) {
  if (duration_ms < 1) return 0;
  // Rounds up by the remainder, since adding 499 first could overflow: 1200 ms gives 2 + 1 = 3
  // frames, 1000 ms gives 2.
  return duration_ms / kFrameStepMs + (duration_ms % kFrameStepMs != 0 ? 1 : 0);
}

size_t progress_rank(const std::string& state) {
  for (size_t i = 0; i < kProgress.size(); ++i) {
    if (state == kProgress[i]) return i;
  }
  return 0;
}

int64_t count_frames(const sql::Database& people) {
  try {
    auto st = people.prepare("SELECT COUNT(*) FROM frames");
    return st.step() ? st.int64(0) : 0;
  } catch (const sql::Error&) {
    return 0;
  }
}

// MAX and MIN give one row holding NULL when nothing matches, so the column is read as optional
// besides the test for a row.
std::optional<int64_t> frame_query(const sql::Database& people, const char* sql, int64_t local) {
  try {
    auto st = people.prepare(sql);
    st.bind(1, local);
    if (!st.step()) return std::nullopt;
    return columns::opt_integer(st, 0);
  } catch (const sql::Error&) {
    return std::nullopt;
  }
}

void throw_as_command(const sql::Error& e) {
  throw CommandError(e.what());
}

}  // namespace

// Two members of 10 s each, one done with 20 frames and one without a database, give 20 of 40:
// "detecting" at 0.5. If no member has a database, the default ScanState is returned instead.
ScanState read_scan_state(const PeopleMembers& members) {
  PeopleDbCache cache;
  bool all_none = true;
  size_t least = kProgress.size() - 1;
  int64_t scanned = 0, expected = 0;
  for (const auto& member : members.members) {
    auto recorded = members.durations.find(member.file_hash);
    std::optional<int64_t> duration;
    if (recorded != members.durations.end()) duration = recorded->second;
    const sql::Database* people = cache.get(member.file_hash);
    if (people == nullptr) {
      least = 0;  // counts as detecting when another member has begun
      expected = saturating_add(expected, duration ? frames_for(*duration) : 0);
      continue;
    }
    all_none = false;
    std::string state = read_meta_text(*people, "state").value_or("");
    if (std::find_if(kProgress.begin(), kProgress.end(),
                     [&](const char* s) { return state == s; }) == kProgress.end()) {
      state = "detecting";
    }
    least = std::min(least, progress_rank(state));
    int64_t counted = count_frames(*people);
    // The expected count comes from the first source present: the database's own frame total, its
    // own duration, the recorded duration, and last the frames counted so far.
    int64_t want = counted;
    if (auto frames = read_meta_int(*people, "frames")) {
      want = *frames;
    } else if (auto own = read_meta_int(*people, "duration_ms")) {
      want = frames_for(*own);
    } else if (duration) {
      want = frames_for(*duration);
    }
    expected = saturating_add(expected, want);
    // A finished member counts in full even if it holds fewer frames than expected; an unfinished
    // one is capped, so its surplus cannot hide another member's shortfall.
    scanned = saturating_add(scanned, state == "done" ? want : std::min(want, counted));
  }
  ScanState out;
  if (all_none) return out;
  out.state = kProgress[least];
  out.scanned =
      expected < 1
          ? 0
          : std::clamp(static_cast<double>(scanned) / static_cast<double>(expected), 0.0, 1.0);
  return out;
}

ScanState people_scan(const std::string& file_hash) {
  return read_scan_state(resolve_people_members(file_hash));
}

std::vector<GalleryTile> people_gallery(const std::string& file_hash, uint32_t limit) {
  PeopleMembers members = resolve_people_members(file_hash);
  PeopleDbCache cache;
  struct Tile {
    int64_t tracklet;
    std::string member;
    std::string cls;
    int64_t box_id;
    int64_t t_ms;
    double seconds, height, key;
  };
  std::vector<Tile> tiles;
  for (const auto& member : members.members) {
    const sql::Database* people = cache.get(member.file_hash);
    if (people == nullptr) continue;
    try {
      auto st = people->prepare(
          "SELECT tracklet, class, box_id, t_ms, seconds, height, key FROM gallery ORDER BY key "
          "DESC, rank");
      while (st.step()) {
        // A bad row costs only itself; a failing step leaves through the outer catch, and tiles
        // already collected from this member stay.
        try {
          Tile tile{columns::integer(st, 0), member.file_hash,        columns::text(st, 1),
                    columns::integer(st, 2), columns::integer(st, 3), columns::number(st, 4),
                    columns::number(st, 5),  columns::number(st, 6)};
          // A NaN key would break the ordering that the sort below depends on.
          bool finite =
              std::isfinite(tile.seconds) && std::isfinite(tile.height) && std::isfinite(tile.key);
          if (finite && is_shown_class(tile.cls)) tiles.push_back(std::move(tile));
        } catch (const sql::Error&) {
          // A row that cannot be read is skipped.
        }
      }
    } catch (const sql::Error&) {
      // This member adds no tiles.
    }
  }
  // Stable, so tiles with equal keys keep member order and, within a member, the query's rank
  // order.
  std::stable_sort(tiles.begin(), tiles.end(),
                   [](const Tile& a, const Tile& b) { return a.key > b.key; });
  // Cut before the thumbnails are fetched, so they are read only for tiles that are returned.
  if (tiles.size() > limit) tiles.resize(limit);

  std::map<std::pair<std::string, int64_t>, int64_t> picked;
  if (members.app_db && members.app_db->has_targets()) {
    std::vector<TargetRow> rows;
    try {
      rows = current_targets(*members.app_db, file_hash);
    } catch (const sql::Error& e) {
      throw_as_command(e);
    }
    for (const auto& row : rows) {
      if (!members.has_member(row.member_hash)) continue;
      const sql::Database* people = cache.get(row.member_hash);
      if (people == nullptr) continue;
      if (auto tracklet = find_target_tracklet(*people, row.box_id, row.t_ms, row.box, row.cls)) {
        // emplace keeps the first entry: when two targets fall on one tracklet, the one
        // current_targets lists earlier gives the tile its id.
        picked.emplace(std::pair{row.member_hash, *tracklet}, row.id);
      }
    }
  }

  std::vector<GalleryTile> out;
  out.reserve(tiles.size());
  for (const auto& tile : tiles) {
    const sql::Database* people = cache.get(tile.member);
    std::optional<std::string> thumb;
    try {
      auto st = people->prepare("SELECT thumb FROM gallery WHERE tracklet = ?1");
      st.bind(1, tile.tracklet);
      if (st.step()) thumb = thumb_data_url(blob_column(st, 0));
    } catch (const sql::Error&) {
    }
    // Reached when the gallery row is missing, unreadable or yields no image.
    if (!thumb) thumb = tracklet_thumb(*people, tile.tracklet);
    auto pick = picked.find({tile.member, tile.tracklet});
    out.push_back(
        GalleryTile{tile.tracklet, tile.member, tile.cls, tile.box_id,
                    seconds_of(saturating_add(members.offset_of(tile.member), tile.t_ms)),
                    tile.seconds, tile.height, std::move(thumb),
                    pick == picked.end() ? std::nullopt : std::optional<int64_t>(pick->second)});
  }
  return out;
}

PeopleAt people_at(const std::string& file_hash, double t_s) {
  PeopleMembers members = resolve_people_members(file_hash);
  ScanState scan = read_scan_state(members);
  if (!std::isfinite(t_s)) throw CommandError(kTimeUnreadable);
  int64_t t = ms_from_seconds(t_s);

  // Frame size of the first candidate that opens, used when no frame is near enough, so the answer
  // still has dimensions.
  std::optional<FrameSize> fallback;
  struct Chosen {
    // Owns the database, which must outlive the loop because the boxes are read from it
    // afterwards.
    sql::Database people;
    int64_t offset;
    int64_t frame;
    int64_t distance;
  };
  std::optional<Chosen> chosen;
  for (const auto& [hash, offset] : candidate_members(members, t)) {
    auto people = open_people_db(hash);
    if (!people) continue;
    if (!fallback) fallback = read_frame_size(*people);
    int64_t local = saturating_add(t, -offset);
    // This query includes the asked time and the next excludes it, so an exact hit is found here
    // at distance 0.
    auto before = frame_query(*people, "SELECT MAX(t_ms) FROM frames WHERE t_ms <= ?1", local);
    auto after = frame_query(*people, "SELECT MIN(t_ms) FROM frames WHERE t_ms > ?1", local);
    std::optional<int64_t> frame;
    if (before && after) {
      // A tie goes to the earlier frame: 750 between 500 and 1000 picks 500.
      frame = (*after - local) < (local - *before) ? after : before;
    } else {
      frame = before ? before : after;
    }
    if (!frame) continue;
    int64_t d = distance_ms(local, *frame);
    if (d >= kNearestFrameMs) continue;
    // The strict comparison keeps the earlier candidate when two members are equally near.
    if (!chosen || d < chosen->distance) chosen = Chosen{std::move(*people), offset, *frame, d};
  }

  PeopleAt out;
  out.scan = scan;
  if (!chosen) {
    FrameSize size = fallback.value_or(FrameSize{});
    out.width = size.width;
    out.height = size.height;
    return out;
  }
  FrameSize size = read_frame_size(chosen->people);
  out.width = size.width;
  out.height = size.height;
  try {
    auto st = chosen->people.prepare(
        "SELECT id, class, x0, y0, x1, y1, score FROM boxes WHERE t_ms = ?1 AND self = 0 ORDER BY "
        "x0, y0, id");
    st.bind(1, chosen->frame);
    while (st.step()) {
      try {
        int64_t id = columns::integer(st, 0);
        std::string cls = columns::text(st, 1);
        Box box{columns::number(st, 2), columns::number(st, 3), columns::number(st, 4),
                columns::number(st, 5)};
        double score = columns::number(st, 6);
        if (!is_shown_class(cls)) continue;
        out.boxes.push_back(FrameBox{id, std::move(cls), box, score});
      } catch (const sql::Error&) {
        // A row that cannot be read is skipped.
      }
    }
  } catch (const sql::Error& e) {
    // Unlike in the gallery, a failing query ends the whole command with an error.
    throw_as_command(e);
  }
  // Reports the time of the frame shown, not the time asked for: offset 10000 and frame 2000 give
  // 12 s, even if 12.1 was asked.
  out.t_s = seconds_of(saturating_add(chosen->offset, chosen->frame));
  return out;
}

}  // namespace tovu
