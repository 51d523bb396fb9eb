/*
 * Builds the databases on disk that the people commands read, then runs those commands in the
 * test's own process. PeopleFile writes one video's people database, and its writers return the
 * object so that rows can be chained. PeopleTest registers the commands and opens tovu.db anew on
 * each request, so tests and commands share state through the files and not through a connection.
 * A test writes its rows first and then asks through ok or error, which both go through call and
 * fail the test when the outcome is the other one.
 */
#pragma once
// A work folder with a tovu.db made from the engine's schema and people databases written
// the way the engine writes them, row by row, for the people commands to read.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command/app.hpp"
#include "command/dispatcher.hpp"
#include "lib/files.hpp"
#include "lib/sqlite.hpp"
#include "people/commands.hpp"
#include "people/people_db.hpp"
#include "support/engine_fixture.hpp"

namespace tovu::testing {

// One people database, open for writing as the engine has it.
class PeopleFile {
 public:
  // Works once per path, since creating the tables again in an existing file fails; keep the
  // returned object to add more rows. An empty version leaves the version row out.
  explicit PeopleFile(const std::filesystem::path& path, const std::string& version = "2") {
    std::filesystem::create_directories(path.parent_path());
    db_ = sql::Database(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db_.exec(
        "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE frames (t_ms INTEGER PRIMARY KEY);"
        "CREATE TABLE boxes (id INTEGER PRIMARY KEY, t_ms INTEGER NOT NULL, x0 REAL NOT NULL, "
        "y0 REAL NOT NULL, x1 REAL NOT NULL, y1 REAL NOT NULL, class TEXT NOT NULL, score REAL "
        "NOT NULL, self INTEGER NOT NULL DEFAULT 0, tracklet INTEGER);"
        "CREATE TABLE tracklets (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, end_ms "
        "INTEGER NOT NULL, thumb BLOB);"
        "CREATE TABLE gallery (tracklet INTEGER NOT NULL, class TEXT NOT NULL, box_id INTEGER NOT "
        "NULL, t_ms INTEGER NOT NULL, seconds REAL NOT NULL, height REAL NOT NULL, key REAL NOT "
        "NULL, rank INTEGER NOT NULL, thumb BLOB);");
    if (!version.empty()) meta("version", version);
  }
  const sql::Database& db() const { return db_; }
  PeopleFile& meta(const std::string& key, const std::string& value) {
    // Replacing lets a test write the same key again, as when one file serves a whole table of
    // values.
    auto st = db_.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
    st.bind(1, key).bind(2, value);
    st.run();
    return *this;
  }
  PeopleFile& frames(const std::vector<int64_t>& times) {
    for (int64_t t : times) {
      // A time already present is no error, which box() relies on when several boxes share a
      // frame.
      auto st = db_.prepare("INSERT OR REPLACE INTO frames (t_ms) VALUES (?1)");
      st.bind(1, t);
      st.run();
    }
    return *this;
  }
  // A box in a sampled frame (the frame is added too).
  PeopleFile& box(int64_t id, int64_t t_ms, Box b, const std::string& cls = "person",
                  std::optional<int64_t> tracklet = std::nullopt, int64_t self = 0) {
    frames({t_ms});
    // The score is the same 0.9 for every box. Without a tracklet the column is NULL, a box that
    // belongs to none.
    auto st = db_.prepare(
        "INSERT INTO boxes (id, t_ms, x0, y0, x1, y1, class, score, self, tracklet) VALUES (?1, "
        "?2, ?3, ?4, ?5, ?6, ?7, 0.9, ?8, ?9)");
    st.bind(1, id).bind(2, t_ms).bind(3, b.x0).bind(4, b.y0).bind(5, b.x1).bind(6, b.y1);
    st.bind(7, cls).bind(8, self).bind(9, tracklet);
    st.run();
    return *this;
  }
  PeopleFile& tracklet(int64_t id, int64_t start_ms, int64_t end_ms,
                       std::optional<std::string> thumb = std::nullopt) {
    auto st =
        db_.prepare("INSERT INTO tracklets (id, start_ms, end_ms, thumb) VALUES (?1, ?2, ?3, ?4)");
    st.bind(1, id).bind(2, start_ms).bind(3, end_ms);
    if (thumb) {
      // The bytes are bound through the C API, and SQLITE_TRANSIENT makes SQLite take its own
      // copy. An empty string is stored as a blob of length zero, distinct from the NULL written
      // when no thumb is given.
      sqlite3_bind_blob(st.handle(), 4, thumb->data(), static_cast<int>(thumb->size()),
                        SQLITE_TRANSIENT);
    } else {
      st.bind_null(4);
    }
    st.run();
    return *this;
  }
  // Writes the gallery row alone: the tracklet and box it names are not created here. Seconds and
  // height are fixed, so tiles differ in their key and rank.
  PeopleFile& tile(int64_t tracklet, const std::string& cls, int64_t box_id, int64_t t_ms,
                   double key, int64_t rank = 1) {
    auto st = db_.prepare(
        "INSERT INTO gallery (tracklet, class, box_id, t_ms, seconds, height, key, rank, thumb) "
        "VALUES (?1, ?2, ?3, ?4, 2.5, 120, ?5, ?6, NULL)");
    st.bind(1, tracklet).bind(2, cls).bind(3, box_id).bind(4, t_ms).bind(5, key).bind(6, rank);
    st.run();
    return *this;
  }

 private:
  sql::Database db_;
};

class PeopleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    register_people_commands(app_.dispatcher);
  }
  // tovu.db as the engine creates it.
  sql::Database app_db() {
    sql::Database db((work() / "tovu.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Preparing fails while the runs table is missing, so the schema is loaded once per file.
    // Later calls find the table and keep the rows, and a test that deletes the file gets a new
    // one.
    if (!db.can_prepare("SELECT id FROM runs LIMIT 0")) {
      db.exec(*read_file_text(TOVU_SCHEMA_SQL));
    }
    return db;
  }
  PeopleFile people(const std::string& hash, const std::string& version = "2") {
    return PeopleFile(people_db_path(hash), version);
  }
  // A reel of members (hash, offset_ms, duration_ms) in that order.
  void reel(const std::string& reel_hash,
            const std::vector<std::tuple<std::string, int64_t, int64_t>>& members) {
    auto db = app_db();
    // Positions count up from 0 in the order given. Offsets are stored as passed and not worked
    // out from the durations, so the caller keeps them in step: 60000 long from 0, then the next
    // at 60000.
    int64_t position = 0;
    for (const auto& [hash, offset, duration] : members) {
      auto st = db.prepare(
          "INSERT INTO reel_members (reel_hash, position, file_hash, source_file, offset_ms, "
          "duration_ms) VALUES (?1, ?2, ?3, '/v.mp4', ?4, ?5)");
      st.bind(1, reel_hash).bind(2, position++).bind(3, hash).bind(4, offset).bind(5, duration);
      st.run();
    }
  }
  Answer call(const std::string& name, const Json& args) {
    CallContext context{app_, sink_, nullptr, name};
    // The result of find is used without a check, so the name must be that of a registered
    // command.
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  // The answer, failing the test when the command failed.
  Json ok(const std::string& name, const Json& args) {
    Answer a = call(name, args);
    // EXPECT does not stop the test: after a failure the reply is still returned, and the checks
    // that follow run on it.
    EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.error;
    return a.reply.json;
  }
  std::string error(const std::string& name, const Json& args) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " " << args << " answered " << a.reply.json;
    return a.error;
  }
};

}  // namespace tovu::testing
