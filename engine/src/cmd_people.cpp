// People: detect (the people database of each video), match (where a chosen person or dog
// appears again) and hold (following a subject through a moment).
#include <algorithm>
#include <cmath>

#include "analysis.hpp"
#include "commands.hpp"
#include "db.hpp"
#include "files.hpp"
#include "knobs.hpp"
#include "lib/contract.hpp"
#include "lib/text.hpp"
#include "output.hpp"
#include "people.hpp"
#include "render.hpp"

namespace tovu::standin {
namespace {

// Keeps a people database for each video and answers questions from it and the engine's own
// database. Detection takes subjects from a script or derives them from the file's hash, writes
// their boxes at half-second steps, groups them into tracklets and ranks those in a gallery.
// Matching finds the tracklet behind a stored pick and records other tracklets as candidates.
// Holding interpolates between seed boxes and stores the track. The meta table's state tells how
// far detection got; open_people_read checks the version alone, so callers needing a finished
// database ask people_db_done.
constexpr int64_t kFrameStepMs = 500;
// A share of the picture's height, compared with y1 - y0 in target_frames: in a picture 1000
// pixels high, a box must be at least 95 pixels tall to count.
constexpr double kTallEnough = 0.095;

// Corners are kept as shares of the picture, 0 to 1. The subject column is an index into the list
// from people_scenario, and tracklet stays NULL until the tracking step fills it.
const char* const kPeopleSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS frames (t_ms INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS boxes (id INTEGER PRIMARY KEY, t_ms INTEGER NOT NULL,
  x0 REAL NOT NULL, y0 REAL NOT NULL, x1 REAL NOT NULL, y1 REAL NOT NULL,
  class TEXT NOT NULL, score REAL NOT NULL, self INTEGER NOT NULL DEFAULT 0, tracklet INTEGER,
  subject INTEGER);
CREATE TABLE IF NOT EXISTS tracklets (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL, thumb BLOB);
CREATE TABLE IF NOT EXISTS gallery (tracklet INTEGER NOT NULL, class TEXT NOT NULL,
  box_id INTEGER NOT NULL, t_ms INTEGER NOT NULL, seconds REAL NOT NULL, height REAL NOT NULL,
  key REAL NOT NULL, rank INTEGER NOT NULL, thumb BLOB);
CREATE INDEX IF NOT EXISTS boxes_t ON boxes(t_ms);
CREATE INDEX IF NOT EXISTS boxes_tr ON boxes(tracklet);
)sql";

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Anything but an array of four gives the zero box. Within an array each bad value is mended
// alone: [0.2, -1, 1.5, "a"] becomes 0.2, 0, 1, 0.
Box read_box(const Json& value) {
  Box box{0, 0, 0, 0};
  if (!value.is_array() || value.size() != 4) return box;
  for (size_t i = 0; i < 4; ++i)
    box[i] = value[i].is_number() ? clamp01(value[i].get<double>()) : 0;
  return box;
}

// Text that does not parse gives the zero box. That box overlaps nothing, so a pick holding it can
// be found by its box id alone.
Box parse_box_text(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  return value.is_discarded() ? Box{0, 0, 0, 0} : read_box(value);
}

Json box_json(const Box& box) {
  Json out = Json::array();
  for (double v : box) out.push_back(round4(v));
  return out;
}

// Items that are not objects are dropped, so indexes count the kept subjects, and same_as must be
// given in that count. The end is capped at the video's length.
std::vector<Subject> scripted_subjects(const Json& list, int64_t duration_ms) {
  std::vector<Subject> subjects;
  if (!list.is_array()) return subjects;
  for (const auto& item : list) {
    if (!item.is_object()) continue;
    Subject s;
    s.cls = item.value("class", std::string("person"));
    s.self = item.value("self", false);
    s.start_ms = item.value("start_ms", int64_t{0});
    s.end_ms = std::min(item.value("end_ms", duration_ms), duration_ms);
    s.from = read_box(item.value("box_from", Json::array({0.4, 0.3, 0.6, 0.8})));
    // Without box_to the subject stands still.
    s.to = item.contains("box_to") ? read_box(item["box_to"]) : s.from;
    if (item.contains("same_as") && item["same_as"].is_number_integer()) {
      s.same_as = item["same_as"].get<int>();
    }
    subjects.push_back(s);
  }
  return subjects;
}

// Each value is drawn from the file's hash, the tag and a word of its own, so the same file gives
// the same subject again. run_match depends on this when it rebuilds the scenario.
Subject derived_subject(const std::string& hash, const std::string& tag, const std::string& cls,
                        int64_t duration_ms, double min_h, double max_h, double aspect) {
  auto u = [&](const char* what) { return hash_unit(hash + ":people:" + tag + ":" + what); };
  Subject s;
  s.cls = cls;
  auto d = static_cast<double>(duration_ms);
  // The whole-number division snaps the start down to the frame grid: 1730 / 500 * 500 is 1500.
  s.start_ms = static_cast<int64_t>(u("start") * 0.3 * d) / kFrameStepMs * kFrameStepMs;
  s.end_ms =
      std::min(duration_ms, s.start_ms + static_cast<int64_t>((0.4 + 0.5 * u("length")) * d));
  double h = min_h + (max_h - min_h) * u("height");
  // Height and width are shares of different sides, so aspect is not a ratio of pixels: a height
  // of 0.6 with aspect 0.45 is 0.27 of the picture's width.
  double w = std::min(0.9, h * aspect);
  // The range shrinks by the box's own width, which keeps a margin at the right: with w = 0.27, a
  // draw of 0.5 gives 0.05 + 0.5 * 0.63 = 0.365.
  double x0 = 0.05 + u("x") * (0.9 - w);
  double y0 = 0.05 + u("y") * std::max(0.0, 0.9 - h);
  s.from = {x0, y0, x0 + w, y0 + h};
  // The drift is sideways only: a draw of 0.9 moves the box by 0.4 * 0.3 = 0.12. The clamp then
  // keeps its full width inside the picture.
  double dx = (u("move") - 0.5) * 0.3;
  double x1 = std::clamp(x0 + dx, 0.0, 1.0 - w);
  s.to = {x1, y0, x1 + w, y0 + h};
  return s;
}

// Creates the folder and the file when needed. It writes no version itself: the caller must set
// that, or open_people_read will refuse the file.
sql::Database open_people_write(const std::string& hash) {
  fs::path path = people_db_path(hash);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  sql::Database db(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  // The app reads while the scan writes: in WAL mode a reader never waits for a commit.
  db.exec("PRAGMA journal_mode=WAL");
  // SQLite cannot prepare a SELECT on a table that does not exist, so a new file gets a query
  // without rows and passes the version check by.
  auto version = db.can_prepare("SELECT value FROM meta")
                     ? db.prepare("SELECT value FROM meta WHERE key = 'version'")
                     : db.prepare("SELECT NULL WHERE 0");
  if (version.step() && trim(version.text(0)) != "2") {
    // Another version's file: start it over.
    for (const char* table : {"meta", "frames", "boxes", "tracklets", "gallery"}) {
      db.exec(std::string("DROP TABLE IF EXISTS ") + table);
    }
  }
  db.exec(kPeopleSchema);
  return db;
}

void set_meta(const sql::Database& db, const std::string& key, const std::string& value) {
  auto st = db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
  st.bind(1, key);
  st.bind(2, value);
  st.run();
}

// A missing file, an SQL error and another version all come back as none, so callers need a single
// check for having nothing to read. A scan still under way does not count as missing.
std::optional<sql::Database> open_people_read(const std::string& hash) {
  fs::path path = people_db_path(hash);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  try {
    sql::Database db(path.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    auto st = db.prepare("SELECT value FROM meta WHERE key = 'version'");
    if (!st.step() || trim(st.text(0)) != "2") return std::nullopt;
    return db;
  } catch (const sql::Error&) {
    return std::nullopt;
  }
}

// Shared area over joint area. Two 0.4 by 0.4 boxes shifted sideways by 0.2 share 0.08 of 0.24,
// giving 0.33. Negative sides count as 0, so boxes apart give 0, and two empty boxes give 0
// instead of dividing by zero.
double iou(const Box& a, const Box& b) {
  auto area = [](const Box& x) { return std::max(x[2] - x[0], 0.0) * std::max(x[3] - x[1], 0.0); };
  double inter = std::max(std::min(a[2], b[2]) - std::max(a[0], b[0]), 0.0) *
                 std::max(std::min(a[3], b[3]) - std::max(a[1], b[1]), 0.0);
  double uni = area(a) + area(b) - inter;
  return uni > 0 ? inter / uni : 0;
}

// The members of a project (a video, or the videos of a reel) with their sources.
struct ProjectMember {
  std::string hash;
  std::string source;
};

// The members come in the reel's order. A hash without rows in reel_members stands for a single
// video and is returned as its own only member, with an empty source.
std::vector<ProjectMember> project_members(const sql::Database& db, const std::string& file_hash) {
  std::vector<ProjectMember> members;
  if (has_table(db, "reel_members")) {
    auto st = db.prepare(
        "SELECT file_hash, source_file FROM reel_members WHERE reel_hash = ?1 ORDER BY position");
    st.bind(1, file_hash);
    while (st.step()) members.push_back({st.text(0), st.text(1)});
  }
  if (members.empty()) members.push_back({file_hash, ""});
  return members;
}

// The box, its id and its time come from the same row, so they can be stored together as one
// sighting. A subject of -1 means that none is known.
struct TrackletInfo {
  int64_t id = 0;
  std::string cls;
  int64_t box_id = 0;
  int64_t t_ms = 0;
  Box box{};
  int subject = -1;
};

// The tracklets of a people database, each with its middle box; the camera carrier only when
// asked for (the gallery shows everyone, matches never offer the carrier).
std::vector<TrackletInfo> tracklets_of(const sql::Database& people, bool with_carrier = false) {
  std::vector<TrackletInfo> out;
  // MAX(b.self) makes a tracklet the carrier's as soon as one of its boxes is marked so.
  auto st = people.prepare(
      "SELECT b.tracklet, b.class, MAX(b.self), COUNT(*), MIN(b.subject) FROM boxes b "
      "WHERE b.tracklet IS NOT NULL GROUP BY b.tracklet ORDER BY b.tracklet");
  while (st.step()) {
    if (st.int64(2) != 0 && !with_carrier) continue;
    TrackletInfo info;
    info.id = st.int64(0);
    info.cls = st.text(1);
    info.subject = st.is_null(4) ? -1 : static_cast<int>(st.int64(4));
    auto middle = people.prepare(
        "SELECT id, t_ms, x0, y0, x1, y1 FROM boxes WHERE tracklet = ?1 ORDER BY t_ms LIMIT 1 "
        "OFFSET ?2");
    middle.bind(1, info.id);
    // The offset counts from 0 in time order: of 5 boxes it takes the third, and of 4 also the
    // third.
    middle.bind(2, st.int64(3) / 2);
    if (!middle.step()) continue;
    info.box_id = middle.int64(0);
    info.t_ms = middle.int64(1);
    info.box = {middle.real(2), middle.real(3), middle.real(4), middle.real(5)};
    out.push_back(info);
  }
  return out;
}

}  // namespace

// Moves in a straight line from the first box to the last. With x0 going from 0.2 to 0.4 over 1000
// to 3000 ms, 1500 ms gives f = 0.25 and x0 = 0.25. Times outside the span take the nearer end,
// and a span without length gives the first box.
Box Subject::at(int64_t t_ms) const {
  double f = end_ms > start_ms
                 ? static_cast<double>(t_ms - start_ms) / static_cast<double>(end_ms - start_ms)
                 : 0;
  f = clamp01(f);
  Box box;
  for (size_t i = 0; i < 4; ++i) box[i] = from[i] + f * (to[i] - from[i]);
  return box;
}

// A script wins when it is an array, which then serves every file, or an object naming this file's
// hash; otherwise the subjects are derived. The order matters: detection stores each subject's
// index, and run_match calls this again to read those indexes. A change in order would make
// databases already written point at the wrong subject.
std::vector<Subject> people_scenario(const std::string& file_hash, int64_t duration_ms) {
  if (knobs().people) {
    Json doc = Json::parse(*knobs().people, nullptr, false);
    if (doc.is_array()) return scripted_subjects(doc, duration_ms);
    if (doc.is_object() && doc.contains(file_hash))
      return scripted_subjects(doc[file_hash], duration_ms);
  }
  std::vector<Subject> subjects;
  // A draw of 0.5 gives 1 + 1 = 2 people. The inner cap keeps the count at 3 even for a draw of 1.
  int people = 1 + std::min(2, static_cast<int>(hash_unit(file_hash + ":people:count") * 3));
  for (int i = 0; i < people; ++i) {
    subjects.push_back(derived_subject(file_hash, "p" + std::to_string(i), "person", duration_ms,
                                       0.25, 0.6, 0.45));
  }
  // Makes the second person the first one appearing again, which gives run_match a true match
  // within one video.
  if (people >= 2 && hash_unit(file_hash + ":people:same") < 0.5) subjects[1].same_as = 0;
  if (hash_unit(file_hash + ":people:dog") < 0.5) {
    subjects.push_back(derived_subject(file_hash, "dog", "dog", duration_ms, 0.12, 0.25, 1.3));
  }
  subjects.push_back(derived_subject(file_hash, "cat", "cat", duration_ms, 0.1, 0.15, 1.2));
  // The camera carrier fills the lower middle of the picture for the whole video. Being marked
  // self, it is left out by tracklets_of unless asked for.
  Subject carrier;
  carrier.self = true;
  carrier.start_ms = 0;
  carrier.end_ms = duration_ms;
  carrier.from = carrier.to = {0.3, 0.78, 0.7, 1.0};
  subjects.push_back(carrier);
  return subjects;
}

fs::path people_db_path(const std::string& file_hash) {
  return work_dir() / "cache" / "people" / (file_hash + ".sqlite");
}

// The done state is committed together with the gallery, so a true answer means that the gallery
// is complete as well.
bool people_db_done(const std::string& file_hash) {
  auto db = open_people_read(file_hash);
  if (!db) return false;
  auto st = db->prepare("SELECT value FROM meta WHERE key = 'state'");
  return st.step() && st.text(0) == "done";
}

// Works in three steps: boxes for the frames from from_ms on, tracklets from all boxes, then the
// gallery. Boxes before from_ms are kept from an earlier scan, while tracklets and gallery are
// rebuilt whole. The start is in this source's own time, not a reel's. Progress reaches at most
// 0.9 during the boxes and 1.0 at the very end.
void detect_people_in(const Source& source, int64_t from_ms,
                      const std::function<void(double)>& on_fraction) {
  const int64_t duration = source.duration_ms;
  const int width = source.probe.display_width, height = source.probe.display_height;
  std::vector<Subject> subjects = people_scenario(source.hash, duration);
  sql::Database db = open_people_write(source.hash);
  // Rounded up so that a last part-step counts: 1200 ms gives 3 frames, at 0, 500 and 1000.
  int64_t frames = (duration + kFrameStepMs - 1) / kFrameStepMs;
  {
    // Committed before the scan, so that a reader sees the state as detecting, and a scan that
    // stops halfway does not pass for done.
    sql::Transaction tx(db, true);
    set_meta(db, "version", "2");
    set_meta(db, "state", "detecting");
    set_meta(db, "frames", std::to_string(frames));
    set_meta(db, "duration_ms", std::to_string(duration));
    set_meta(db, "width", std::to_string(width));
    set_meta(db, "height", std::to_string(height));
    // Snapped down to the grid: a start of 1730 clears and remakes from 1500, so the new frames
    // fall on the same times as the kept ones.
    int64_t first = std::max<int64_t>(0, from_ms) / kFrameStepMs * kFrameStepMs;
    for (const char* table : {"frames", "boxes"}) {
      auto st = db.prepare(std::string("DELETE FROM ") + table + " WHERE t_ms >= ?1");
      st.bind(1, first);
      st.run();
    }
    tx.commit();
  }
  int64_t first = std::max<int64_t>(0, from_ms) / kFrameStepMs * kFrameStepMs;
  // Counts the frames still to make, not all of them. It is at least 1 because it divides the
  // progress below.
  int64_t done = 0,
          todo = std::max<int64_t>(1, (duration - first + kFrameStepMs - 1) / kFrameStepMs);
  std::optional<sql::Transaction> tx;
  for (int64_t t = first; t < duration; t += kFrameStepMs) {
    // A transaction is opened at the first frame of each batch and committed after 20 frames, 10 s
    // of video. Readers see the boxes arrive, and a stop loses no more than the open batch.
    if (!tx) tx.emplace(db, true);
    auto frame = db.prepare("INSERT OR REPLACE INTO frames (t_ms) VALUES (?1)");
    frame.bind(1, t);
    frame.run();
    for (size_t i = 0; i < subjects.size(); ++i) {
      const Subject& s = subjects[i];
      // Both ends belong to the span, so a frame exactly at end_ms still gets a box.
      if (t < s.start_ms || t > s.end_ms) continue;
      Box b = s.at(t);
      auto st = db.prepare(
          "INSERT INTO boxes (t_ms, x0, y0, x1, y1, class, score, self, tracklet, subject) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, ?9)");
      st.bind(1, t);
      for (int k = 0; k < 4; ++k) st.bind(2 + k, round4(b[static_cast<size_t>(k)]));
      st.bind(6, s.cls);
      // Lies between 0.6 and 0.99 for draws from 0 to 1. It depends on the subject and the time,
      // so scanning a frame again gives the same score.
      st.bind(7, round4(0.6 + 0.39 * hash_unit(source.hash + ":score:" + std::to_string(i) + ":" +
                                               std::to_string(t))));
      st.bind(8, int64_t{s.self ? 1 : 0});
      st.bind(9, static_cast<int64_t>(i));
      st.run();
    }
    ++done;
    if (done % 20 == 0) {
      tx->commit();
      tx.reset();
      on_fraction(0.9 * static_cast<double>(done) / static_cast<double>(todo));
    }
  }
  // Commits the last batch when it is shorter than 20 frames. It must end here, since SQLite does
  // not nest transactions and tracking begins its own.
  if (tx) tx->commit();
  tx.reset();

  // Tracking: one tracklet per subject.
  {
    sql::Transaction track(db, true);
    set_meta(db, "state", "tracking");
    // Subject 0 becomes tracklet 1. As the id follows from the subject's index, a new scan of the
    // same subjects keeps the ids, and rows in target_matches still point at the right tracklet.
    db.exec("UPDATE boxes SET tracklet = subject + 1");
    db.exec("DELETE FROM tracklets");
    db.exec(
        "INSERT INTO tracklets (id, start_ms, end_ms, thumb) SELECT tracklet, MIN(t_ms), "
        "MAX(t_ms), NULL FROM boxes GROUP BY tracklet");
    track.commit();
  }

  // Embedding: a gallery tile with a real crop for each tracklet.
  {
    std::vector<TrackletInfo> infos = tracklets_of(db, true);
    struct Tile {
      TrackletInfo info;
      double seconds, height_px, key;
      std::string thumb;
    };
    std::vector<Tile> tiles;
    std::vector<CropShot> crops;
    for (const auto& info : infos) {
      crops.push_back(CropShot{source.input, static_cast<double>(info.t_ms) / 1000, info.box});
    }
    // The pictures are cut before the transaction begins, so the database is not locked for
    // writing meanwhile. The crops were added in the order of infos, and the loop below pairs
    // thumbs with infos by index.
    std::vector<std::string> thumbs = frame_crops_jpeg(crops, 96);
    for (size_t i = 0; i < infos.size(); ++i) {
      const auto& info = infos[i];
      auto count = db.prepare("SELECT COUNT(*) FROM boxes WHERE tracklet = ?1");
      count.bind(1, info.id);
      // Each box stands for one frame step of half a second, so 12 boxes make 6 s. This factor
      // must change along with kFrameStepMs.
      double seconds = count.step() ? 0.5 * static_cast<double>(count.int64(0)) : 0;
      double h = info.box[3] - info.box[1];
      // The key weighs time seen against size: 6 s at 0.4 of the height gives 2.4 and ranks above
      // 4 s at 0.5, which gives 2.0. The stored height is in pixels, while the key uses the share.
      tiles.push_back(Tile{info, seconds, round2(h * height), round4(seconds * h), thumbs[i]});
    }
    // Tiles with equal keys stay in tracklet order, so ranks come out the same on every run.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const Tile& a, const Tile& b) { return a.key > b.key; });
    sql::Transaction embed(db, true);
    set_meta(db, "state", "embedding");
    db.exec("DELETE FROM gallery");
    int64_t rank = 0;
    for (const auto& tile : tiles) {
      auto st = db.prepare(
          "INSERT INTO gallery (tracklet, class, box_id, t_ms, seconds, height, key, rank, thumb) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
      st.bind(1, tile.info.id);
      st.bind(2, tile.info.cls);
      st.bind(3, tile.info.box_id);
      st.bind(4, tile.info.t_ms);
      st.bind(5, tile.seconds);
      st.bind(6, tile.height_px);
      st.bind(7, tile.key);
      st.bind(8, ++rank);
      // A tile whose crop came back empty keeps its place in the gallery, with NULL for the
      // picture.
      if (tile.thumb.empty()) {
        st.bind_null(9);
      } else {
        // SQLITE_TRANSIENT has SQLite take its own copy of the bytes.
        sqlite3_bind_blob(st.handle(), 9, tile.thumb.data(), static_cast<int>(tile.thumb.size()),
                          SQLITE_TRANSIENT);
      }
      st.run();
      if (!tile.thumb.empty()) {
        auto thumb = db.prepare("UPDATE tracklets SET thumb = ?1 WHERE id = ?2");
        sqlite3_bind_blob(thumb.handle(), 1, tile.thumb.data(), static_cast<int>(tile.thumb.size()),
                          SQLITE_TRANSIENT);
        thumb.bind(2, tile.info.id);
        thumb.run();
      }
    }
    set_meta(db, "state", "done");
    embed.commit();
  }
  on_fraction(1.0);
}

// Fails at the first unknown id, so a returned list has exactly one pick for each id asked, in
// that order. run_match takes the front without checking because of this.
std::vector<TargetPick> load_targets(const sql::Database& db, const std::vector<long long>& ids) {
  std::vector<TargetPick> picks;
  if (!has_table(db, "targets")) {
    throw JobError{kExitMissing, "Tovu has no record of those picks."};
  }
  for (long long id : ids) {
    auto st =
        db.prepare("SELECT id, class, member_hash, t_ms, box, box_id FROM targets WHERE id = ?1");
    st.bind(1, static_cast<int64_t>(id));
    if (!st.step()) throw JobError{kExitMissing, "Tovu has no record of that pick."};
    TargetPick pick;
    pick.id = st.int64(0);
    pick.cls = st.text(1);
    pick.member_hash = st.text(2);
    pick.t_ms = st.int64(3);
    pick.box = parse_box_text(st.text(4));
    pick.box_id = st.opt_int64(5);
    picks.push_back(pick);
  }
  return picks;
}

// Tries the pick's own box first, then the box of the same class at the same time that overlaps it
// best. The second way is needed after a new scan, which deletes boxes and inserts them under ids
// of their own.
std::optional<int64_t> find_target_tracklet(const sql::Database& people, const TargetPick& pick) {
  if (pick.box_id) {
    // The time must agree too, because SQLite may give a deleted row's id to a different box.
    auto st = people.prepare(
        "SELECT tracklet FROM boxes WHERE id = ?1 AND t_ms = ?2 AND tracklet IS NOT NULL");
    st.bind(1, *pick.box_id);
    st.bind(2, pick.t_ms);
    if (st.step()) return st.int64(0);
  }
  auto st = people.prepare(
      "SELECT tracklet, x0, y0, x1, y1 FROM boxes WHERE t_ms = ?1 AND class = ?2 AND tracklet IS "
      "NOT NULL");
  st.bind(1, pick.t_ms);
  st.bind(2, pick.cls);
  std::optional<int64_t> best;
  double best_ratio = 0;
  while (st.step()) {
    double ratio = iou(pick.box, Box{st.real(1), st.real(2), st.real(3), st.real(4)});
    // Less than half overlap is taken as someone else. Of several boxes that pass the largest
    // overlap wins, and on a tie the first one read.
    if (ratio < 0.5) continue;
    if (!best || ratio > best_ratio) best = st.int64(0), best_ratio = ratio;
  }
  return best;
}

// Works in two passes: it gathers the tracklets of the picks and of their matches judged "yes",
// then reads the frame times of each. The set keeps a tracklet reached through several picks from
// being read twice. A member whose people database cannot be opened adds no frames.
std::map<std::string, std::set<int64_t>> target_frames(const sql::Database& db,
                                                       const std::vector<TargetPick>& picks) {
  std::map<std::string, std::set<int64_t>> frames;
  std::set<std::pair<std::string, int64_t>> tracks;
  for (const auto& pick : picks) {
    if (auto people = open_people_read(pick.member_hash)) {
      if (auto tracklet = find_target_tracklet(*people, pick)) {
        tracks.insert({pick.member_hash, *tracklet});
      }
    }
    if (has_table(db, "target_matches")) {
      auto st = db.prepare(
          "SELECT member_hash, tracklet FROM target_matches WHERE target_id = ?1 AND verdict = "
          "'yes'");
      st.bind(1, pick.id);
      while (st.step()) tracks.insert({st.text(0), st.int64(1)});
    }
  }
  for (const auto& [member, tracklet] : tracks) {
    auto people = open_people_read(member);
    if (!people) continue;
    auto st = people->prepare("SELECT t_ms FROM boxes WHERE tracklet = ?1 AND y1 - y0 >= ?2");
    st.bind(1, tracklet);
    st.bind(2, kTallEnough);
    while (st.step()) frames[member].insert(st.int64(0));
  }
  return frames;
}

int run_detect(const Args& args) {
  double from_s = std::max(0.0, args.number("from").value_or(0));
  sql::Database db = open_engine_db();
  Footage footage = open_footage_recorded(db, args.positional);
  for (size_t i = 0; i < footage.members.size(); ++i) {
    const Source& s = footage.members[i];
    // --from is in the time of what was asked about: a reel's time for a reel.
    int64_t from_ms = static_cast<int64_t>(std::llround(from_s * 1000)) - s.offset_ms;
    // With --from at 50 s, a member from 30 to 45 s gets 20000 ms, past its 15000 ms, and is
    // skipped. One starting at 60 s gets -10000, which is raised to 0 below, so it is scanned
    // whole.
    if (from_ms >= s.duration_ms) continue;
    progress_fraction("detect", 0, {{"file_hash", s.hash}});
    detect_people_in(s, std::max<int64_t>(0, from_ms), [&](double f) {
      progress_fraction("detect", f, {{"file_hash", s.hash}});
    });
  }
  progress("done");
  return 0;
}

// Offers up to --count tracklets that may show the picked subject and records them as one round
// without a verdict. Running it again gives the next ones, since those already recorded are left
// out.
int run_match(const Args& args) {
  long long target_id = parse_integer(args.positional[0], "the target id");
  long long count = args.integer("count").value_or(5);
  if (count < 1) throw UsageError("--count needs at least 1");
  sql::Database db = open_engine_db();
  if (!has_table(db, "targets") || !has_table(db, "target_matches")) {
    throw JobError{kExitMissing, "Tovu has no record of that pick."};
  }
  TargetPick pick = load_targets(db, {target_id}).front();
  std::string project_hash;
  {
    auto st = db.prepare("SELECT file_hash FROM targets WHERE id = ?1");
    st.bind(1, pick.id);
    st.step();
    project_hash = st.text(0);
  }
  progress("match", {{"target_id", pick.id}});
  auto own_db = open_people_read(pick.member_hash);
  if (!own_db) {
    throw JobError{1, "Tovu hasn't looked for people in this video yet. Look for people first."};
  }
  auto own_tracklet = find_target_tracklet(*own_db, pick);
  // Stays -1 when the pick's tracklet is not found, or when it is the carrier's, which
  // tracklets_of leaves out. No candidate then counts as the same one.
  int own_subject = -1;
  for (const auto& info : tracklets_of(*own_db)) {
    if (own_tracklet && info.id == *own_tracklet) own_subject = info.subject;
  }
  std::vector<Subject> own_scenario;
  {
    // The length is the one recorded at the scan, because derived spans depend on it and the
    // scenario should come out as it was then.
    auto st = own_db->prepare("SELECT value FROM meta WHERE key = 'duration_ms'");
    int64_t duration = st.step() ? std::atoll(st.text(0).c_str()) : 0;
    own_scenario = people_scenario(pick.member_hash, duration);
  }
  // The link may be set on either of the two subjects, so both directions are tried. The bounds
  // check matters because a stored index need not fit the scenario rebuilt now.
  auto same_one = [&](int subject) {
    if (own_subject < 0 || subject < 0) return false;
    auto in = [&](int i) { return i >= 0 && static_cast<size_t>(i) < own_scenario.size(); };
    return (in(subject) && own_scenario[static_cast<size_t>(subject)].same_as == own_subject) ||
           (in(own_subject) && own_scenario[static_cast<size_t>(own_subject)].same_as == subject);
  };

  // Holds every tracklet offered before, whatever its verdict. The round is one above the highest
  // on record: 1 when there is none, 3 after rounds 1 and 2.
  std::set<std::pair<std::string, int64_t>> matched;
  int64_t round = 1;
  {
    auto st =
        db.prepare("SELECT member_hash, tracklet, round FROM target_matches WHERE target_id = ?1");
    st.bind(1, pick.id);
    while (st.step()) {
      matched.insert({st.text(0), st.int64(1)});
      round = std::max(round, st.int64(2) + 1);
    }
  }
  struct Candidate {
    std::string member;
    TrackletInfo info;
    double score;
  };
  std::vector<Candidate> candidates;
  for (const auto& member : project_members(db, project_hash)) {
    auto people = open_people_read(member.hash);
    if (!people) continue;
    for (const auto& info : tracklets_of(*people)) {
      if (info.cls != pick.cls) continue;
      if (member.hash == pick.member_hash && own_tracklet && info.id == *own_tracklet) continue;
      if (matched.count({member.hash, info.id})) continue;
      // Inside the pick's own video the same one means a same_as link. Across the videos of a reel
      // it means the same subject index.
      bool same = member.hash == pick.member_hash
                      ? same_one(info.subject)
                      : (info.subject == own_subject && own_subject >= 0);
      // A draw of 0.5 gives 0.295. With draws up to 1 the others stay at or below 0.59, so true
      // matches at 0.9 sort ahead of them.
      double score =
          same ? 0.9
               : round4(0.59 * hash_unit(pick.member_hash + ":" + std::to_string(pick.id) + ":" +
                                         member.hash + ":" + std::to_string(info.id)));
      candidates.push_back({member.hash, info, score});
    }
  }
  // Sorted before the cut, so the best are kept. Equal scores stay in the order of members and
  // tracklets.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  if (candidates.size() > static_cast<size_t>(count)) candidates.resize(static_cast<size_t>(count));
  {
    // One transaction records the round whole or not at all. The empty verdict keeps these rows
    // out of target_frames, which reads "yes" alone.
    sql::Transaction tx(db, true);
    int64_t rank = 0;
    for (const auto& c : candidates) {
      insert_row(db, "target_matches",
                 {{"target_id", pick.id},
                  {"member_hash", c.member},
                  {"tracklet", c.info.id},
                  {"box_id", c.info.box_id},
                  {"t_ms", c.info.t_ms},
                  {"box", to_compact(box_json(c.info.box))},
                  {"round", round},
                  {"rank", ++rank},
                  {"score", c.score},
                  {"verdict", std::string()},
                  {"created_at", now_text()}});
    }
    tx.commit();
  }
  Json line = {{"target_id", pick.id}, {"round", round}, {"added", candidates.size()}};
  // Fewer than asked means that nobody is left to offer: with 5 asked and 3 found, the next run
  // would add none.
  if (candidates.size() < static_cast<size_t>(count)) line["message"] = "That's everyone.";
  progress("match", line);
  progress("done");
  return 0;
}

// Checks the seeds, records the attempt, works out a box for every tenth of a second of the moment
// and stores the result on the same row. Seed times are in seconds on the clock of the segment's
// start_ms, not counted from the moment's start.
int run_hold(const Args& args) {
  long long segment_id = parse_integer(args.positional[0], "the moment id");
  struct Seed {
    double t_s;
    Box box;
  };
  std::vector<Seed> seeds;
  for (const auto& text : args.values("seed")) {
    std::vector<double> parts;
    size_t start = 0;
    while (true) {
      // Splits at each comma and takes the rest as the last part, so "1.5,0.2,0.1,0.6,0.9" gives
      // five numbers.
      size_t comma = text.find(',', start);
      parts.push_back(parse_number(
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
          "--seed"));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (parts.size() != 5) throw UsageError("--seed needs t,x0,y0,x1,y1");
    Box box{parts[1], parts[2], parts[3], parts[4]};
    for (double v : box) {
      if (v < 0 || v > 1) throw UsageError("--seed boxes lie inside the picture");
    }
    if (box[2] <= box[0] || box[3] <= box[1])
      throw UsageError("--seed boxes need width and height");
    seeds.push_back({parts[0], box});
  }
  if (seeds.empty()) throw UsageError("hold needs at least one --seed");
  // The steps below need the seeds in time order: they take the front as earliest, the back as
  // latest and neighbours as spans.
  std::stable_sort(seeds.begin(), seeds.end(),
                   [](const Seed& a, const Seed& b) { return a.t_s < b.t_s; });

  sql::Database db = open_engine_db();
  if (!has_table(db, "holds")) throw JobError{kExitMissing, "Tovu has no record of that moment."};
  // The user's columns are named in the query only when they exist, as SQLite refuses a statement
  // with an unknown column.
  bool trims = has_column(db, "segments", "user_start_ms");
  Json seeds_json = Json::array();
  for (const auto& s : seeds) seeds_json.push_back({{"t_s", s.t_s}, {"box", box_json(s.box)}});
  int64_t start_ms = 0, end_ms = 0, hold_id = 0;
  {
    // The moment is read and the attempt recorded in one write, which waits its turn while
    // the app writes.
    sql::Transaction tx(db, true);
    // The user's bounds come before the cut's, and those before the plain ones. Start and end are
    // chosen separately, so one may come from the user and the other from the cut.
    auto st = db.prepare(std::string("SELECT run_id, file_hash, ") +
                         (trims ? "COALESCE(user_start_ms, cut_start_ms, start_ms), "
                                  "COALESCE(user_end_ms, cut_end_ms, end_ms)"
                                : "COALESCE(cut_start_ms, start_ms), COALESCE(cut_end_ms, end_ms)") +
                         " FROM segments WHERE id = ?1");
    st.bind(1, static_cast<int64_t>(segment_id));
    if (!st.step()) throw JobError{kExitMissing, "Tovu has no record of that moment."};
    int64_t run_id = st.int64(0);
    std::string file_hash = st.text(1);
    start_ms = st.int64(2);
    // An end before the start becomes the start, which leaves a moment of no length and a single
    // frame below.
    end_ms = std::max(st.int64(3), st.int64(2));
    // The attempt is on record before any work, so a stop leaves it for the app to settle.
    hold_id = insert_row(db, "holds",
                         {{"segment_id", static_cast<int64_t>(segment_id)},
                          {"run_id", run_id},
                          {"file_hash", file_hash},
                          {"seeds", to_compact(seeds_json)},
                          {"t0_ms", start_ms},
                          {"fps", 10.0},
                          {"status", std::string("tracking")},
                          {"current", int64_t{1}},
                          {"created_at", now_text()}});
    tx.commit();
  }
  progress("hold", {{"hold_id", hold_id}});

  Json boxes = Json::array();
  Json cx = Json::array();
  // Both ends count: 1000 ms gives 11 frames, at 0 to 1000, and 950 ms gives 10, the last at 900.
  int64_t frames = std::max<int64_t>(1, (end_ms - start_ms) / 100 + 1);
  for (int64_t i = 0; i < frames; ++i) {
    int64_t t_ms = start_ms + i * 100;
    double t = static_cast<double>(t_ms) / 1000;
    // Before the first seed its box is used unchanged, and from the last seed on the last box.
    Box box = seeds.front().box;
    if (t >= seeds.back().t_s) {
      box = seeds.back().box;
    } else {
      for (size_t k = 0; k + 1 < seeds.size(); ++k) {
        // Each span includes its start but not its end, so one span at most fits a time, and two
        // seeds at the same time make an empty span. Between seeds at 1.0 and 3.0 s, t = 1.5 gives
        // f = 0.25.
        if (t >= seeds[k].t_s && t < seeds[k + 1].t_s) {
          double f = (t - seeds[k].t_s) / std::max(1e-9, seeds[k + 1].t_s - seeds[k].t_s);
          for (size_t j = 0; j < 4; ++j)
            box[j] = seeds[k].box[j] + f * (seeds[k + 1].box[j] - seeds[k].box[j]);
        }
      }
    }
    // A row is the time followed by the four corners. The cx list has one centre per row in the
    // same order, and its entries carry no time of their own.
    Json row = Json::array({t_ms});
    for (double v : box) row.push_back(round4(v));
    boxes.push_back(row);
    cx.push_back(round4((box[0] + box[2]) / 2));
    if (i % 10 == 0)
      progress_fraction("hold", static_cast<double>(i) / static_cast<double>(frames));
  }
  Json track = {{"fps", 10}, {"boxes", boxes}};
  Json framing = {{"aspect", words().shapes.tall.value}, {"cx", cx}};
  // Two seeds, or a moment of up to 6 s, count as held. A single seed over 6001 ms is partly, as
  // its one box is then used throughout.
  std::string quality = (seeds.size() >= 2 || end_ms - start_ms <= 6000) ? "held" : "partly";
  if (knobs().hold_quality) quality = *knobs().hold_quality;
  {
    // The track becomes ready and older holds step back in one write, so a reader does not find
    // the new one ready beside an older current one.
    sql::Transaction tx(db, true);
    update_row(db, "holds", hold_id,
               {{"track", to_compact(track)},
                {"framing", to_compact(framing)},
                {"status", std::string("ready")},
                {"quality", quality}});
    // Only smaller ids are cleared, so an attempt begun after this one stays current even when
    // this one finishes later.
    auto older = db.prepare("UPDATE holds SET current = 0 WHERE segment_id = ?1 AND id < ?2");
    older.bind(1, static_cast<int64_t>(segment_id));
    older.bind(2, hold_id);
    older.run();
    tx.commit();
  }
  progress("done", {{"hold_id", hold_id}});
  return 0;
}

}  // namespace tovu::standin
