// The library, reels and recents, read and written through the real dispatcher against
// engine databases of every schema level.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

#include "command/app.hpp"
#include "library/cuts_made.hpp"
#include "library/library.hpp"
#include "library/library_commands.hpp"
#include "library/reels.hpp"
#include "settings/settings_file.hpp"
#include "support/db_fixture.hpp"
#include "support/fuse_mount.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {
namespace {

// One strip description serves as both input and expected answer: finished_media pastes the text
// into a manifest, and the tests parse the same text to compare with what a listing gives. Its
// count of 15 is less than the 10 x 2 = 20 places in the grid, so the last row is partly filled.
constexpr const char* kStrip =
    R"({"path":"strip.jpg","columns":10,"rows":2,"tile_width":160,"tile_height":90,"interval_s":2.5,"count":15})";

// Fixture for the tests below. Each test gets its own environment, an App with the library
// commands registered, and an engine database that comes into being on first use. The tests put
// rows, media folders and settings on disk with the helpers, then ask through call or ok and
// compare the JSON.
class Library : public TempEnvTest {
 protected:
  // The base class sets up first, because the helpers write below the work() and root() folders it
  // provides. The commands are registered before a test body runs, since call looks them up by
  // name.
  void SetUp() override {
    TempEnvTest::SetUp();
    register_library_commands(app_.dispatcher);
  }
  // The database is made on the first call and kept, so the level counts on that call alone; later
  // calls get the same database whatever they pass. A test that wants another level must reset
  // data_ first, and one that makes no call here runs with no database at all.
  TestDb& data(int level = kNewestSchemaLevel) {
    if (!data_) data_ = std::make_unique<TestDb>(work(), level);
    return *data_;
  }
  // Gives back the whole answer, failed or not, for tests that look at errors. The result of find
  // is used without a check, so the name has to be a registered command.
  Answer call(const std::string& name, const Json& args = Json::object()) {
    CallContext context{app_, nullptr, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, args);
  }
  // For calls that should succeed: a failure is reported with the command's error, but the test
  // goes on with whatever JSON the reply holds.
  Json ok(const std::string& name, const Json& args = Json::object()) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << a.error;
    return a.reply.json;
  }
  Json library() { return ok("library"); }
  // The pointer leads into the list passed in and is good for as long as that list is. Calls such
  // as entry(library(), reel) work because the temporary list lives to the end of the full
  // expression. A hash that isn't listed gives nullptr, which callers check where that could
  // happen.
  static const Json* entry(const Json& list, const std::string& hash) {
    for (const auto& e : list)
      if (e["file_hash"] == hash) return &e;
    return nullptr;
  }
  // A real source video file for `present`.
  std::string source(const std::string& name) {
    // The content is a single letter. These listings ask whether the file is there and do not need
    // it to be playable.
    fs::path file = root() / "videos" / name;
    write_file(file, "v");
    return file.string();
  }
  // Writes a media folder as complete as the listing wants it: a manifest plus the proxy and strip
  // files it names. The manifest is put together from raw text around kStrip, so the strip in the
  // answer can be compared with kStrip itself.
  void finished_media(const std::string& hash) {
    fs::path dir = work() / "media" / hash;
    write_file(dir / "manifest.json",
               std::string(R"({"version":2,"duration_s":30,"proxy":"proxy.mp4","strip":)") +
                   kStrip + R"(,"peaks":null,"peaks_hz":0})");
    write_file(dir / "proxy.mp4", "p");
    write_file(dir / "strip.jpg", "j");
  }
  // Where marks and proposals say the video is: where its runs say.
  std::string source_of(const std::string& hash) {
    // The run is looked up at the moment a mark or proposal is added, so add the run first if they
    // are to share its path. With no run for the hash the path is made up from the hash, as in
    // /videos/<hash>.mp4.
    auto run = data().text("SELECT source_file FROM runs WHERE file_hash = '" + hash + "'");
    return run.value_or("/videos/" + hash + ".mp4");
  }
  void settings(const std::string& json) { write_file(work() / "settings.json", json); }
  // Without a verdict the column stays null, which is a proposal still waiting for an answer. The
  // creation time is fixed and the same as in add_label, so projects known by a mark or a proposal
  // alone tie on time and are ordered by hash.
  void add_proposal(const std::string& hash, int64_t ordinal, int64_t start_ms, int64_t end_ms,
                    const SqlValue& verdict = {}) {
    data().insert("proposals", {{"file_hash", hash},
                                {"source_file", source_of(hash)},
                                {"batch", "b1"},
                                {"ordinal", ordinal},
                                {"start_ms", start_ms},
                                {"end_ms", end_ms},
                                {"verdict", verdict},
                                {"created_at", "2026-01-01T00:00:00+00:00"}});
  }
  void add_label(const std::string& hash, int64_t start_ms, int64_t end_ms,
                 const std::string& kind) {
    data().insert("labels", {{"file_hash", hash},
                             {"source_file", source_of(hash)},
                             {"start_ms", start_ms},
                             {"end_ms", end_ms},
                             {"note", std::string()},
                             {"kind", kind},
                             {"created_at", "2026-01-01T00:00:00+00:00"}});
  }

  App app_;
  std::unique_ptr<TestDb> data_;
};

// Nothing here calls data(), so no database exists. Each command has to answer with its empty
// value instead of an error, and noting an opening must not create the database as a side effect.
TEST_F(Library, NothingMadeYetListsNothingAndWritesNothing) {
  EXPECT_EQ(library(), Json::array());
  EXPECT_EQ(ok("reel", {{"fileHash", kVideoA}}), nullptr);
  EXPECT_EQ(
      ok("note_opened", {{"fileHash", kVideoA}, {"sourceFile", "/v.mp4"}, {"durationS", 3.5}}),
      false);
  EXPECT_FALSE(fs::exists(work() / "tovu.db"));
}

// A project whose video lies on a share or stick that has stopped answering holds up no
// listing: it is answered as not there, and every other project as it is.
TEST_F(Library, AVideoOnAStuckDriveHoldsUpNoListing) {
  data().add_run({{"file_hash", kVideoB}, {"source_file", source("near.mp4")}});
  size_t projects = 1;
  // Each kind adds one more project whose row stays in the database, so the second round expects
  // three entries where the first expected two.
  for (const std::string kind : {"bindfs", "exfat"}) {
    SCOPED_TRACE(kind);
    const fs::path at = root() / ("share-" + kind);
    std::string why;
    auto drive = StoppableDrive::of_kind(kind, at, why, true);
    // The skip leaves the whole test, not just this round: if the first kind can't be mounted, the
    // second isn't tried either.
    if (!drive) GTEST_SKIP() << why;
    const std::string far = kind == "bindfs" ? kVideoA : kVideoC;
    write_file(at / "far.mp4", "v");
    data().add_run({{"file_hash", far}, {"source_file", (at / "far.mp4").string()}});
    ++projects;
    drive->stop();
    // The listing runs on its own thread so that the test can give up on it after 30 seconds
    // rather than hang along with it.
    auto listed = std::async(std::launch::async, [&] { return library(); });
    const bool answered = listed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    Json list = answered ? listed.get() : Json();
    // The drive is resumed before anything is asserted. A future from std::async waits for its
    // task when it is destroyed, so leaving the test on a failed assertion with the drive still
    // stopped could block for good.
    drive->resume();
    ASSERT_TRUE(answered) << "the listing waited for the drive";
    ASSERT_EQ(list.size(), projects);
    EXPECT_EQ((*entry(list, far))["present"], false);
    EXPECT_EQ((*entry(list, kVideoB))["present"], true);
  }
}

// Figures such as length, moments and cut come from the newest run, while run_count covers both
// runs. The older run's 90-second moment is there to show up in cut_seconds if the wrong run were
// read.
TEST_F(Library, GivesEachProjectTheFiguresOfItsNewestRun) {
  std::string a_file = source("trip.mp4");
  int64_t old_run = data().add_run({{"source_file", a_file},
                                    {"created_at", "2026-01-02T00:00:00+00:00"},
                                    {"cut_path", "/out/old.mp4"}});
  data().add_moment(old_run, 0, 90'000, {{"auto_selected", 1}});
  int64_t run = data().add_run({{"source_file", a_file},
                                {"created_at", "2026-01-03T00:00:00+00:00"},
                                {"duration_s", 321.5},
                                {"cut_path", "/out/trip.mp4"}});
  // The cut plays this moment from 0.5 s to 4 s, 3.5 s, and the next, which the user added and
  // stretched, from 10 s to 13 s, 3.0 s. The third was turned down by the user and the fourth was
  // not chosen, so cut_seconds is 6.5. The clip_count of 2 is something else: it counts the
  // auto_selected moments, the turned-down third one among them and the added one not.
  data().add_moment(run, 0, 4'000, {{"auto_selected", 1}, {"cut_start_ms", 500}});
  data().add_moment(run, 10'000, 12'000, {{"user_added", 1}, {"user_end_ms", 13'000}});
  data().add_moment(run, 20'000, 30'000, {{"auto_selected", 1}, {"user_kept", 0}});
  data().add_moment(run, 40'000, 41'000);
  // Of the two stills only this one has an output path, and still_count is 1: a still with no file
  // written is not counted.
  data().add_still(run, {{"output_path", "/out/s1.jpg"}});
  data().add_still(run);
  add_label(kVideoA, 0, 10'000, "positive");
  add_label(kVideoA, 50'000, 60'000, "negative");
  add_proposal(kVideoA, 1, 1'000, 2'000);    // inside a label: answered
  add_proposal(kVideoA, 2, 70'000, 80'000);  // waiting
  add_proposal(kVideoA, 3, 90'000, 95'000, "yes");
  add_proposal(kVideoA, 4, 96'000, 97'000, "no");
  // A stills-only newest run of B: moments chosen, no cut made.
  int64_t b = data().add_run({{"file_hash", kVideoB},
                              {"source_file", "/videos/gone/b.mp4"},
                              {"created_at", "2026-01-04T00:00:00+00:00"}});
  data().add_moment(b, 0, 1'000, {{"auto_selected", 1}});
  finished_media(kVideoA);

  Json list = library();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["file_hash"], kVideoB);  // newest first
  Json want = {{"file_hash", kVideoA},
               {"source_file", a_file},
               {"name", "trip.mp4"},
               {"file_name", "trip.mp4"},
               {"present", true},
               {"duration_s", 321.5},
               {"run_count", 2},
               {"segment_count", 4},
               {"clip_count", 2},
               {"made_cut", true},
               {"cut_seconds", 3.5 + 3.0},
               {"still_count", 1},
               {"label_count", 1},
               {"pending_verdicts", 1},
               {"verdicts_yes", 1},
               {"verdicts_no", 1},
               {"last_seen", "2026-01-03T00:00:00+00:00"},
               {"clips", 0},
               {"strip", Json::parse(kStrip)},
               {"strip_path", (work() / "media" / kVideoA / "strip.jpg").string()}};
  EXPECT_EQ(list[1], want);  // keys in this order too
  // Comparing the text as well pins the order of the keys and how numbers are written, so a 0
  // where 0.0 is expected shows up.
  EXPECT_EQ(list[1].dump(), want.dump());

  const Json& stills_only = list[0];
  EXPECT_EQ(stills_only["clip_count"], 1);
  EXPECT_EQ(stills_only["made_cut"], false);
  EXPECT_EQ(stills_only["cut_seconds"], 0.0);
  EXPECT_EQ(stills_only["present"], false);
  EXPECT_EQ(stills_only["name"], "b.mp4");
  EXPECT_EQ(stills_only["strip"], nullptr);
  EXPECT_EQ(stills_only["strip_path"], nullptr);
}

// A highlight made after the stills, asked for none, leaves the project counting the stills it
// has; a newest run asked for stills counts only its own; deleted runs lend none.
TEST_F(Library, ARunAskedForNoStillsCountsTheNewestThatMadeSome) {
  // No creation time is given, so the runs of one project share the fixture's default time and the
  // one inserted later has to count as the newer.
  auto run = [&](const std::string& hash, const char* settings) {
    return data().add_run({{"file_hash", hash}, {"cut_path", "/out/cut.mp4"}, {"settings", settings}});
  };
  const std::string kD = "dddddddddddddddddddddddddddddddd";
  int64_t shown = 0;
  // The order matters: kD comes last, so that shown is left holding the id of its first run, which
  // the settings below use as the mark up to which runs are deleted.
  for (const std::string& hash : {std::string(kVideoA), std::string(kVideoB), std::string(kVideoC), kD}) {
    shown = run(hash, R"({"stills_asked":6})");
    for (const char* path : {"/out/1.jpg", "/out/2.jpg", "/out/3.jpg"})
      data().add_still(shown, {{"output_path", path}});
  }
  // A asked for no stills and B's settings don't say, so both fall back to the three of the run
  // before. C asked for six and made none, which is a result of its own and counts as 0.
  run(kVideoA, R"({"stills_asked":0})");
  run(kVideoB, "{}");
  run(kVideoC, R"({"stills_asked":6})");
  // D's first run is deleted by naming its id as the last one forgotten. The run added next gets a
  // higher id and so counts, but it finds no earlier stills to borrow and D ends at 0.
  settings(R"({"forgotten":{")" + kD + R"(":{"runs_through":)" + std::to_string(shown) + "}}}");
  run(kD, R"({"stills_asked":0})");

  Json list = library();
  const struct {
    std::string hash;
    int still_count;
  } cases[] = {{kVideoA, 3}, {kVideoB, 3}, {kVideoC, 0}, {kD, 0}};
  for (const auto& c : cases) {
    const Json* e = entry(list, c.hash);
    ASSERT_NE(e, nullptr) << c.hash;
    EXPECT_EQ((*e)["still_count"], c.still_count) << c.hash;
    EXPECT_EQ((*e)["made_cut"], true) << c.hash;
  }
}

// Every column over projects of every kind, compared whole: which projects are listed, their
// order (newest first; at the same moment the higher hash first), every value and every null.
TEST_F(Library, AnswersEveryKindOfProjectWhole) {
  const std::string kD = "dddddddddddddddddddddddddddddddd";
  const std::string kE = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";
  const std::string kF = "ffffffffffffffffffffffffffffffff";
  const std::string kG = "99999999999999999999999999999999";
  auto at = [](const char* day) { return std::string("2026-") + day + "T00:00:00+00:00"; };

  // A: a deleted run with its cut, then a cut, then a stills-only run.
  std::string a_file = source("a.mp4");
  // The settings below forget runs up to this id. Its 50-second moment and its still must
  // therefore not turn up in any of A's figures, and it is missing from the run_count of 2.
  int64_t a1 = data().add_run({{"source_file", a_file},
                               {"created_at", at("02-01")},
                               {"duration_s", 100.0},
                               {"cut_path", "/out/a1.mp4"}});
  data().add_moment(a1, 0, 50'000, {{"auto_selected", 1}});
  data().add_still(a1, {{"output_path", "/out/a1.jpg"}});
  int64_t a2 = data().add_run({{"source_file", a_file},
                               {"created_at", at("02-02")},
                               {"duration_s", 200.0},
                               {"cut_path", "/out/a2.mp4"}});
  // This run supplies A's cut_seconds, as the newer one made no cut: 4.0 s here, nothing for the
  // moment the user turned down, 0.5 s for the one trimmed to 30.5 to 31 s, and nothing for the
  // one not chosen. That makes 4.5.
  data().add_moment(a2, 0, 4'000, {{"auto_selected", 1}});
  data().add_moment(a2, 10'000, 20'000, {{"auto_selected", 1}, {"user_kept", 0}});
  data().add_moment(a2, 30'000, 31'000, {{"user_added", 1}, {"user_start_ms", 30'500}});
  data().add_moment(a2, 40'000, 41'000);
  data().add_still(a2, {{"output_path", "/out/a2.jpg"}});
  int64_t a3 =
      data().add_run({{"source_file", a_file}, {"created_at", at("02-03")}, {"duration_s", 300.0}});
  // The newest run gives A its counts: three moments, two of them chosen, and two stills, the
  // third having no output path. So made_cut is false while cut_seconds still tells the length of
  // the cut before.
  data().add_moment(a3, 0, 1'000, {{"auto_selected", 1}});
  data().add_moment(a3, 2'000, 3'000, {{"auto_selected", 1}});
  data().add_moment(a3, 5'000, 6'000);
  data().add_still(a3, {{"output_path", "/out/a3-1.jpg"}});
  data().add_still(a3, {{"output_path", "/out/a3-2.jpg"}});
  data().add_still(a3);
  add_label(kVideoA, 0, 10'000, "positive");
  add_label(kVideoA, 20'000, 30'000, "negative");
  add_proposal(kVideoA, 1, 1'000, 2'000);    // inside a mark: answered
  add_proposal(kVideoA, 2, 9'000, 11'000);   // past the mark's end: waiting
  add_proposal(kVideoA, 3, 21'000, 22'000);  // inside a negative mark: answered too
  add_proposal(kVideoA, 4, 50'000, 51'000, "yes");
  add_proposal(kVideoA, 5, 52'000, 53'000, "yes");
  add_proposal(kVideoA, 6, 54'000, 55'000, "no");
  add_proposal(kVideoA, 7, 56'000, 57'000, "later");  // a word of neither kind
  finished_media(kVideoA);

  // B: one run with its cut (the engine's edges and the user's trims), its file gone.
  int64_t b = data().add_run({{"file_hash", kVideoB},
                              {"source_file", "/videos/gone/b.mp4"},
                              {"created_at", at("02-04")},
                              {"cut_path", "/out/b.mp4"}});
  // The cut's own edges give 0.5 to 1.5 s, 1.0 s. The next moment has only the user's end, so it
  // plays from its start at 3 s to 8 s, 5.0 s, and the project's cut is 6.0 s.
  data().add_moment(b, 0, 2'000,
                    {{"auto_selected", 1}, {"cut_start_ms", 500}, {"cut_end_ms", 1'500}});
  data().add_moment(b, 3'000, 9'000, {{"auto_selected", 1}, {"user_end_ms", 8'000}});
  data().add_still(b, {{"output_path", "/out/b.jpg"}});

  // C: every run deleted, the file opened since; D: only opened, its length unknown.
  std::string c_file = source("c.mp4");
  int64_t c1 = data().add_run({{"file_hash", kVideoC},
                               {"source_file", c_file},
                               {"created_at", at("01-10")},
                               {"cut_path", "/out/c.mp4"}});
  data().add_moment(c1, 0, 9'000, {{"auto_selected", 1}});
  // Rows go straight into the table so that the time of opening can be chosen. The note_opened
  // command stamps the current time, which would upset the fixed order expected below.
  auto opened = [&](const std::string& hash, const std::string& file, const SqlValue& duration,
                    const std::string& when) {
    data().insert("opened", {{"file_hash", hash},
                             {"source_file", file},
                             {"duration_s", duration},
                             {"first_opened_at", when},
                             {"last_opened_at", when}});
  };
  // With its only run deleted, C takes its length and its time from this row: 12.25 s and January
  // 11, a day after the run. D's null length below is answered as 0.0.
  opened(kVideoC, c_file, 12.25, at("01-11"));
  std::string d_file = source("d.mp4");
  opened(kD, d_file, {}, at("01-20"));

  // E: hidden. F and G: only a mark, only a proposal, at the same moment.
  data().add_run({{"file_hash", kE}, {"created_at", at("03-01")}});
  add_label(kF, 0, 1'000, "positive");
  // Both helpers write the same creation time, so F and G tie, and F goes first because "f" sorts
  // above "9".
  add_proposal(kG, 1, 0, 1'000);

  // Reels: one with a member gone, one whose every member is there and that has a run, one
  // without members.
  std::string trip = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'000}});
  std::string walk = data().add_reel("Walk", {{kVideoC, 30'000}});
  data().exec("UPDATE reel_members SET source_file = '" + c_file + "' WHERE reel_hash = '" + walk +
              "'");
  int64_t w = data().add_run({{"file_hash", walk},
                              {"source_file", c_file},
                              {"created_at", at("01-06")},
                              {"duration_s", 42.0},
                              {"cut_path", "/out/walk.mp4"}});
  // A moment of a reel's run carries the hash of the member it lies in, while the run itself
  // carries the reel's hash. It still counts towards the reel's figures.
  data().add_moment(w, 0, 3'000, {{"auto_selected", 1}, {"file_hash", kVideoC}});
  std::string empty = "4ee1ffff";
  // Made at the same time as Trip, so the place of these two in the list is settled by their
  // hashes.
  data().insert("reels", {{"file_hash", empty},
                          {"name", "Empty"},
                          {"duration_s", 0.0},
                          {"created_at", "2026-01-05T07:08:09+00:00"}});

  settings(R"({"forgotten":{")" + std::string(kVideoA) + R"(":{"runs_through":)" +
           std::to_string(a1) + R"(},")" + kVideoC + R"(":{"runs_through":)" + std::to_string(c1) +
           R"(}},"hidden_recents":[")" + kE + R"("],"project_names":{")" + kVideoA +
           R"(":{"name":"Holiday"},")" + trip + R"(":{"name":"Our trip"}}})");

  // An entry with nothing known beyond its file, name and time. Each expectation starts from this
  // and sets just what differs, so a field not mentioned below is expected to be zero, false or
  // null. The keys are in the order of the answer, which the text comparison needs.
  auto project = [](const std::string& hash, const std::string& file, const std::string& name,
                    const std::string& last_seen) {
    return Json{{"file_hash", hash}, {"source_file", file},    {"name", name},
                {"file_name", name}, {"present", false},       {"duration_s", 0.0},
                {"run_count", 0},    {"segment_count", 0},     {"clip_count", 0},
                {"made_cut", false}, {"cut_seconds", 0.0},     {"still_count", 0},
                {"label_count", 0},  {"pending_verdicts", 0},  {"verdicts_yes", 0},
                {"verdicts_no", 0},  {"last_seen", last_seen}, {"clips", 0},
                {"strip", nullptr},  {"strip_path", nullptr}};
  };
  Json want_b = project(kVideoB, "/videos/gone/b.mp4", "b.mp4", at("02-04"));
  want_b.update({{"duration_s", 600.0},
                 {"run_count", 1},
                 {"segment_count", 2},
                 {"clip_count", 2},
                 {"made_cut", true},
                 {"cut_seconds", 1.0 + 5.0},
                 {"still_count", 1}});
  Json want_a = project(kVideoA, a_file, "a.mp4", at("02-03"));
  // The given name replaces name but not file_name, which keeps the name on disk.
  want_a.update({{"name", "Holiday"},
                 {"present", true},
                 {"duration_s", 300.0},
                 {"run_count", 2},
                 {"segment_count", 3},
                 {"clip_count", 2},
                 {"cut_seconds", 4.0 + 0.5},  // the cut of the run before
                 {"still_count", 2},
                 {"label_count", 1},
                 {"pending_verdicts", 1},
                 {"verdicts_yes", 2},
                 {"verdicts_no", 1},
                 {"strip", Json::parse(kStrip)},
                 {"strip_path", (work() / "media" / kVideoA / "strip.jpg").string()}});
  Json want_d = project(kD, d_file, "d.mp4", at("01-20"));
  want_d["present"] = true;
  Json want_c = project(kVideoC, c_file, "c.mp4", at("01-11"));
  want_c.update({{"present", true}, {"duration_s", 12.25}});
  Json want_walk = project(walk, c_file, "Walk", at("01-06"));
  want_walk.update({{"present", true},
                    {"duration_s", 42.0},
                    {"run_count", 1},
                    {"segment_count", 1},
                    {"clip_count", 1},
                    {"made_cut", true},
                    {"cut_seconds", 3.0},
                    {"clips", 1}});
  Json want_empty = project(empty, "", "Empty", "2026-01-05T07:08:09+00:00");
  Json want_trip = project(trip, "/videos/" + std::string(kVideoA) + ".mp4", "Trip",
                           "2026-01-05T07:08:09+00:00");
  // 60 s and 90 s of members make the reel's 150.0. As no run was made of it, that length is what
  // the list shows.
  want_trip.update({{"name", "Our trip"}, {"duration_s", 150.0}, {"clips", 2}});
  Json want_f = project(kF, "/videos/" + kF + ".mp4", kF + ".mp4", at("01-01"));
  want_f["label_count"] = 1;
  Json want_g = project(kG, "/videos/" + kG + ".mp4", kG + ".mp4", at("01-01"));
  want_g["pending_verdicts"] = 1;
  // Newest first: B and A of February, D of the 20th, C of the 11th, Walk of the 6th, the two
  // reels of the 5th, then F and G of the 1st. E is hidden and absent.
  Json want = {want_b, want_a, want_d, want_c, want_walk, want_empty, want_trip, want_f, want_g};

  Json list = library();
  EXPECT_EQ(list.dump(2), want.dump(2));
  EXPECT_EQ(ok("library_if_changed")["entries"].dump(), want.dump());
}

// A long list looks at the disk in stretches: each entry still says what is true of its own
// project, wherever a stretch begins and ends.
TEST_F(Library, EachOfALongListSaysWhatIsOnDiskForItself) {
  constexpr int kProjects = 1'501;
  auto hash_of = [](int i) {
    // Room for 32 hex digits and the closing zero. The number is written into the hash so that
    // each entry can be traced back to its index later.
    char text[33];
    std::snprintf(text, sizeof text, "%032x", i);
    return std::string(text);
  };
  // All rows go in as one transaction; otherwise SQLite would commit each insert by itself, which
  // is slow for 1,501 runs.
  data().exec("BEGIN");
  for (int i = 0; i < kProjects; ++i) {
    // Every third project has its video and every fifth its media folder. As 3 and 5 share no
    // factor, all four combinations occur in each 15 entries, and an answer shifted to a
    // neighbour's place would be noticed.
    std::string file = i % 3 == 0 ? source(std::to_string(i) + ".mp4") : "/videos/gone.mp4";
    data().add_run({{"file_hash", hash_of(i)}, {"source_file", file}});
    if (i % 5 == 0) finished_media(hash_of(i));
  }
  data().exec("COMMIT");

  Json list = library();
  ASSERT_EQ(list.size(), static_cast<size_t>(kProjects));
  for (const Json& e : list) {
    // The index is read back from the hash, so the check doesn't depend on the order of the list.
    int i = std::stoi(e["file_hash"].get<std::string>(), nullptr, 16);
    EXPECT_EQ(e["present"], i % 3 == 0) << i;
    EXPECT_EQ(e["strip"].is_null(), i % 5 != 0) << i;
    if (i % 5 == 0)
      EXPECT_EQ(e["strip_path"], (work() / "media" / hash_of(i) / "strip.jpg").string());
  }
}

TEST_F(Library, ListsReelsAndFilesOnlyOpened) {
  std::string present_b = source(std::string(kVideoB) + ".mp4");
  // Adding the reel creates the database, which note_opened needs further down: with none there it
  // answers false and keeps nothing.
  std::string reel = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'000}});
  data().exec("UPDATE reel_members SET source_file = '" + present_b + "' WHERE position = 1");
  std::string empty_reel = "4ee1ffff";
  data().insert("reels", {{"file_hash", empty_reel},
                          {"name", "Empty"},
                          {"duration_s", 0.0},
                          {"created_at", "2026-01-01T00:00:00+00:00"}});
  std::string opened_file = source("opened.mp4");
  ok("note_opened", {{"fileHash", kVideoC}, {"sourceFile", opened_file}, {"durationS", 12.25}});

  Json list = library();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["file_hash"], kVideoC);  // opened just now
  const Json* r = entry(list, reel);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["name"], "Trip");
  EXPECT_EQ((*r)["file_name"], "Trip");
  EXPECT_EQ((*r)["clips"], 2);
  EXPECT_EQ((*r)["duration_s"], 150.0);  // no run yet: the reel's own length
  EXPECT_EQ((*r)["present"], false);     // its first member is gone
  EXPECT_EQ((*r)["run_count"], 0);

  const Json* e = entry(list, empty_reel);
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["clips"], 0);
  EXPECT_EQ((*e)["source_file"], "");
  EXPECT_EQ((*e)["file_name"], "Empty");
  EXPECT_EQ((*e)["present"], false);

  const Json* o = entry(list, kVideoC);
  ASSERT_TRUE(o);
  EXPECT_EQ((*o)["duration_s"], 12.25);
  EXPECT_EQ((*o)["present"], true);
  EXPECT_EQ((*o)["made_cut"], false);
  EXPECT_EQ((*o)["segment_count"], 0);

  // With every member back on disk the reel is present.
  data().exec("UPDATE reel_members SET source_file = '" + present_b + "'");
  // Both member rows now name the same existing file. Presence is judged by the path in each row,
  // not by whether the file belongs to the member's hash.
  EXPECT_EQ((*entry(library(), reel))["present"], true);
}

TEST_F(Library, DeletedRunsHiddenProjectsAndGivenNames) {
  int64_t first =
      data().add_run({{"created_at", "2026-01-02T00:00:00+00:00"}, {"duration_s", 5.0}});
  data().add_moment(first, 0, 1'000);
  add_label(kVideoA, 0, 1'000, "positive");
  add_proposal(kVideoA, 1, 5'000, 6'000);
  data().add_run({{"file_hash", kVideoB}});
  data().add_run({{"file_hash", kVideoC}});
  // Three settings at once: A's first run is forgotten, B is hidden, and A and C have given names.
  // C's name is empty, which counts as no name, so the file name is shown instead.
  settings(R"({"forgotten":{")" + std::string(kVideoA) + R"(":{"runs_through":)" +
           std::to_string(first) + R"(}},"hidden_recents":["CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", ")" +
           kVideoB + R"("],"project_names":{")" + kVideoA + R"(":{"name":"Holiday"},")" + kVideoC +
           R"(":{"name":""}}})");

  Json list = library();
  ASSERT_EQ(list.size(), 2u);  // B hidden; the hidden text in capitals does not hide C
  const Json& a = *entry(list, kVideoA);
  EXPECT_EQ(a["run_count"], 0);
  EXPECT_EQ(a["segment_count"], 0);
  EXPECT_EQ(a["made_cut"], false);
  EXPECT_EQ(a["duration_s"], 0.0);
  EXPECT_EQ(a["label_count"], 1);  // marks and proposals have no runs watermark here
  EXPECT_EQ(a["pending_verdicts"], 1);
  EXPECT_EQ(a["name"], "Holiday");
  EXPECT_EQ(a["file_name"], std::string(kVideoA) + ".mp4");
  EXPECT_EQ((*entry(list, kVideoC))["name"], std::string(kVideoC) + ".mp4");

  // A run after the deletion counts again.
  data().add_run({{"duration_s", 7.0}});
  // The new run's id lies above the forgotten one, so it counts without any change to the
  // settings.
  EXPECT_EQ((*entry(library(), kVideoA))["run_count"], 1);
  EXPECT_EQ((*entry(library(), kVideoA))["duration_s"], 7.0);
}

TEST_F(Library, AnswersTheWholeListOnlyWhenItChangedSinceTheTagGiven) {
  data().add_run({{"file_hash", kVideoA}});
  Json first = ok("library_if_changed");
  ASSERT_TRUE(first["tag"].is_string());
  EXPECT_EQ(first["entries"], library());

  struct Case {
    const char* what;
    std::function<void()> change;
    bool changed;
  };
  // The cases run in this order on one database and one settings file, each starting from the tag
  // the last one left. Every settings call replaces the whole file, so hiding the project also
  // takes its given name away.
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"a run of another video",
       [&] {
         data().add_run({{"file_hash", kVideoB}});
       },
       true},
      {"a name given",
       [&] {
         settings(R"({"project_names":{")" + std::string(kVideoA) + R"(":{"name":"Lake"}}})");
       },
       true},
      {"a project hidden",
       [&] { settings(R"({"hidden_recents":[")" + std::string(kVideoA) + R"("]})"); }, true},
  };
  std::string tag = first["tag"];
  for (const Case& c : cases) {
    c.change();
    Json next = ok("library_if_changed", {{"tag", tag}});
    // Entries are null exactly when nothing changed, and the tag moves exactly when something did.
    // Both are checked, since a stale tag would hide later changes and a restless one would send
    // the list each time.
    EXPECT_EQ(next["entries"].is_null(), !c.changed) << c.what;
    if (c.changed) EXPECT_EQ(next["entries"], library()) << c.what;
    EXPECT_EQ(next["tag"] != tag, c.changed) << c.what;
    tag = next["tag"];
  }
  // A tag of some other list, or none, gives the list.
  EXPECT_EQ(ok("library_if_changed", {{"tag", "00"}})["entries"], library());
  EXPECT_EQ(ok("library_if_changed", {{"tag", nullptr}})["entries"], library());
}

// A page is the stretch of the whole list after the entry it starts after: walked page by page
// the pages give the list itself, whatever the page's size, with equal times, a reel, a file
// only opened, a hidden project and a name given.
TEST_F(Library, PagesWalkedOneAfterAnotherGiveTheWholeList) {
  const std::string noon = "2026-01-02T12:00:00+00:00";
  data().add_run({{"file_hash", kVideoA}, {"created_at", noon}});
  data().add_run({{"file_hash", kVideoB}, {"created_at", noon}});  // the same time as A
  data().add_run({{"file_hash", kVideoC}, {"created_at", "2026-01-01T00:00:00+00:00"}});
  add_label(kVideoC, 0, 1'000, "positive");
  // The reel brings the list to five entries: three videos with runs, this reel and the file only
  // opened. The project hidden below is the sixth and must not take up a place on a page.
  data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'000}});
  ok("note_opened", {{"fileHash", "0123456789abcdef0123456789abcdef"},
                     {"sourceFile", source("opened.mp4")},
                     {"durationS", 4.0}});
  data().add_run({{"file_hash", "dddddddddddddddddddddddddddddddd"}});
  settings(R"({"hidden_recents":["dddddddddddddddddddddddddddddddd"],"project_names":{")" +
           std::string(kVideoB) + R"(":{"name":"Lake"}}})");

  const Json whole = library();
  ASSERT_EQ(whole.size(), 5u);
  EXPECT_EQ(entry(whole, "dddddddddddddddddddddddddddddddd"), nullptr);
  for (uint32_t size : {1u, 2u, 3u, 5u, 9u}) {
    Json walked = Json::array();
    Json args = {{"limit", size}};
    // The bound ends the walk should the pages stop moving forward. Five entries in pages of one
    // take six calls, the last of them empty; in pages of five they take two.
    for (int pages = 0; pages < 10; ++pages) {
      Json page = ok("library", args);
      for (const Json& e : page) walked.push_back(e);
      if (page.size() < size) break;
      // The place to go on from is the time together with the hash. A and B share their time, so
      // the time alone would repeat or skip one of them when a page ends between the two.
      args["after"] = {{"lastSeen", page.back()["last_seen"]},
                       {"fileHash", page.back()["file_hash"]}};
    }
    EXPECT_EQ(walked, whole) << "pages of " << size;
  }
  // After an entry that has gone since, the page starts where it stood.
  Json rest = ok("library", {{"after", {{"lastSeen", noon}, {"fileHash", "b0"}}}});
  ASSERT_FALSE(rest.empty());
  // Nothing has the hash "b0", but it sorts below B's and above A's, so at noon the page begins
  // with A. What remains must be the tail of the whole list: with two entries left, the first of
  // them is whole[5 - 2].
  EXPECT_EQ(rest[0], whole[whole.size() - rest.size()]);
  EXPECT_EQ(rest[0]["file_hash"], kVideoA);
  EXPECT_EQ(ok("library", {{"limit", 0}}), Json::array());

  // A page has a tag of its own: unchanged, it is answered without its entries.
  Json first = ok("library_if_changed", {{"limit", 2}});
  EXPECT_EQ(first["entries"], ok("library", {{"limit", 2}}));
  Json again = ok("library_if_changed", {{"limit", 2}, {"tag", first["tag"]}});
  EXPECT_TRUE(again["entries"].is_null());
  // The tag of a page of two doesn't fit a page of three, so the longer page is sent in full.
  EXPECT_NE(ok("library_if_changed", {{"limit", 3}, {"tag", first["tag"]}})["entries"], nullptr);
}

// Covers a limit that is negative, text or far too large, and a starting place that is no object,
// lacks its hash or has a number for its time. Each is refused with an error naming the command,
// not quietly read as the first page.
TEST_F(Library, RefusesAPageItCannotRead) {
  data().add_run();
  for (const Json& args : {Json{{"limit", -1}}, Json{{"limit", "10"}}, Json{{"limit", 1e12}},
                           Json{{"after", "aaaa"}}, Json{{"after", {{"lastSeen", "x"}}}},
                           Json{{"after", {{"lastSeen", 3}, {"fileHash", kVideoA}}}}}) {
    Answer a = call("library", args);
    EXPECT_FALSE(a.ok) << args.dump();
    EXPECT_NE(a.error.find("library"), std::string::npos) << a.error;
  }
}

// A file name in another encoding than UTF-8 is answered as the list answers it, not refused.
TEST_F(Library, TagsAListWhosePathsAreNotUtf8) {
  data().add_run({{"source_file", std::string("/videos/caf\xe9.mp4")}});
  Answer a = call("library_if_changed");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.reply.json["entries"], library());
  // The single byte E9 is not valid UTF-8, so the answer has the replacement character U+FFFD, the
  // bytes EF BF BD, in its place. The tag has to come out the same for the same row, as the next
  // line checks.
  EXPECT_EQ(a.reply.json["entries"][0]["name"], "caf\xef\xbf\xbd.mp4");
  EXPECT_TRUE(ok("library_if_changed", {{"tag", a.reply.json["tag"]}})["entries"].is_null());
}

TEST_F(Library, ReadsOlderDatabasesByTheirOwnRules) {
  for (int level = 1; level <= kNewestSchemaLevel; ++level) {
    SCOPED_TRACE(level);
    // The old files go and data_ is reset, or data(level) would hand back the database of the
    // level before. Starting afresh also means the first moment has id 1, which the update below
    // relies on.
    fs::remove_all(work());
    data_.reset();
    int64_t run = data(level).add_run({{"cut_path", "/out/a.mp4"}});
    data().add_moment(run, 0, 2'000, {{"auto_selected", 1}, {"cut_end_ms", 1'500}});
    Row added = {{"cut_start_ms", 10'000}};
    // From level 2 on, the second moment is one the user added; at level 1 it has only a cut edge.
    // That edge alone doesn't make it part of the cut.
    if (level >= 2) added = {{"user_added", 1}};
    data().add_moment(run, 10'000, 11'000, added);
    if (level >= 3) data().exec("UPDATE segments SET user_end_ms = 1000 WHERE id = 1");
    data().add_still(run, {{"output_path", "/out/a.jpg"}});
    add_label(kVideoA, 0, 1'000, "positive");
    add_proposal(kVideoA, 1, 5'000, 6'000);
    add_proposal(kVideoA, 2, 7'000, 8'000, "yes");
    // B's only run is deleted: its marks alone keep it listed.
    int64_t b =
        data().add_run({{"file_hash", kVideoB}, {"created_at", "2026-01-04T00:00:00+00:00"}});
    // A negative mark is not counted in label_count but is enough to keep B in the list.
    add_label(kVideoB, 0, 1'000, "negative");
    settings(R"({"forgotten":{")" + std::string(kVideoB) + R"(":{"runs_through":)" +
             std::to_string(b) + "}}}");

    Json list = library();
    // Level 1 plays the first moment to its cut edge, 1.5 s. Level 2 adds the user's moment of 1.0
    // s, making 2.5. From level 3 the user's trim to 1.0 s goes before the cut edge, so 1.0 + 1.0
    // = 2.0.
    double cut = level == 1 ? 1.5 : level == 2 ? 2.5 : 2.0;
    Json want = Json::parse(R"([
      {"file_hash":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","source_file":"/videos/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.mp4",
       "name":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.mp4","file_name":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.mp4",
       "present":false,"duration_s":600.0,"run_count":1,"segment_count":2,"clip_count":1,
       "made_cut":true,"cut_seconds":0.0,"still_count":1,"label_count":1,"pending_verdicts":1,
       "verdicts_yes":1,"verdicts_no":0,"last_seen":"2026-01-05T07:08:09+00:00","clips":0,
       "strip":null,"strip_path":null},
      {"file_hash":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","source_file":"/videos/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.mp4",
       "name":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.mp4","file_name":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.mp4",
       "present":false,"duration_s":0.0,"run_count":0,"segment_count":0,"clip_count":0,
       "made_cut":false,"cut_seconds":0.0,"still_count":0,"label_count":0,"pending_verdicts":0,
       "verdicts_yes":0,"verdicts_no":0,"last_seen":"2026-01-04T00:00:00+00:00","clips":0,
       "strip":null,"strip_path":null}])");
    // The rest is the same at every level. B's last_seen is January 4, the time of its deleted
    // run, although its mark is from January 1: a deleted run loses its figures but still dates
    // the project.
    want[0]["cut_seconds"] = cut;
    EXPECT_EQ(list.dump(), want.dump());
  }
}

TEST_F(Library, FailsInTheDatabasesWordsAndNeverLeavesTheMediaFolder) {
  data().add_run();
  // A hash that is not one must not lead the strip reader out of the media folder.
  data().add_run({{"file_hash", "../evil"}});
  // Joined to the media folder, the hash "../evil" leads here. The folder is complete, so a null
  // strip means that the hash was turned down, not that something was missing.
  write_file(work() / "evil" / "manifest.json",
             std::string(R"({"version":2,"duration_s":1,"proxy":"proxy.mp4","strip":)") + kStrip +
                 R"(,"peaks":null,"peaks_hz":0})");
  write_file(work() / "evil" / "proxy.mp4", "p");
  write_file(work() / "evil" / "strip.jpg", "j");
  Answer listed = call("library");
  ASSERT_TRUE(listed.ok) << listed.error;
  const Json* evil = entry(listed.reply.json, "../evil");
  ASSERT_TRUE(evil);
  EXPECT_EQ((*evil)["strip"], nullptr);
  EXPECT_EQ((*evil)["strip_path"], nullptr);

  // A page reads the times first: a time that is no text fails it as it fails the list.
  data().exec("UPDATE runs SET created_at = X'3031' WHERE file_hash = '../evil'");
  // A text search that finds the words at position 0 means the error begins with them; what
  // follows them is left open.
  for (const Json& args : {Json::object(), Json{{"limit", 5}}})
    EXPECT_EQ(call("library", args).error.rfind("Invalid column type Blob", 0), 0u) << args.dump();
  // The time is made text again so that the next failure can come from nothing but the missing
  // table.
  data().exec("UPDATE runs SET created_at = '2026-01-01' WHERE file_hash = '../evil'");

  // Both the list and a page must fail outright with SQLite's message, rather than answer with
  // still counts of zero.
  data().exec("DROP TABLE stills");
  Answer a = call("library");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "no such table: stills");
  EXPECT_EQ(call("library", {{"limit", 5}}).error, "no such table: stills");
}

TEST_F(Library, ReadsBackAReelWithItsMembersInPlace) {
  data().add_run();
  std::string reel = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'250}});
  std::string b_file = source("b.mp4");
  data().exec("UPDATE reel_members SET source_file = '" + b_file + "' WHERE position = 1");
  finished_media(kVideoB);
  Json view = ok("reel", {{"fileHash", reel}});
  // Each offset is the sum of the lengths before it: 0.0 for the first member, 60.0 for the
  // second, and 60.0 + 90.25 = 150.25 for the whole reel. Only the second member has its file and
  // its media folder, so presence and strip are seen both ways.
  Json want = {{"file_hash", reel},
               {"name", "Trip"},
               {"duration_s", 150.25},
               {"clips",
                {{{"position", 0},
                  {"file_hash", kVideoA},
                  {"source_file", "/videos/" + std::string(kVideoA) + ".mp4"},
                  {"name", std::string(kVideoA) + ".mp4"},
                  {"present", false},
                  {"offset_s", 0.0},
                  {"duration_s", 60.0},
                  {"strip", nullptr},
                  {"strip_path", nullptr}},
                 {{"position", 1},
                  {"file_hash", kVideoB},
                  {"source_file", b_file},
                  {"name", "b.mp4"},
                  {"present", true},
                  {"offset_s", 60.0},
                  {"duration_s", 90.25},
                  {"strip", Json::parse(kStrip)},
                  {"strip_path", (work() / "media" / kVideoB / "strip.jpg").string()}}}}};
  EXPECT_EQ(view.dump(), want.dump());
  EXPECT_EQ(ok("reel", {{"fileHash", kVideoA}}), nullptr);  // a plain video

  // SQLite keeps text that is no number as text even in a numeric column, so the row is there but
  // its length can't be read.
  data().exec(
      "UPDATE reels SET duration_s = 'long'");  // damaged: the database's words, nothing in part
  EXPECT_FALSE(call("reel", {{"fileHash", reel}}).ok);
}

// The library, a reel's members and the cuts made read their rows and let go of the database
// before they look at any file, so a video on a disk that answers slowly keeps no writer out:
// a write made while the disk is looked at goes through at once instead of waiting for the
// listing and failing with "database is locked".
TEST_F(Library, EachListingLetsGoOfTheDatabaseBeforeItLooksAtTheDisk) {
  // The cut and the still are real files, so each listing has something on disk to look at once
  // its rows are read.
  const int64_t run = data().add_run({{"cut_path", source("Trip.mp4")}});
  data().add_still(run, {{"output_path", source("still.jpg")}, {"chosen", int64_t{1}}});
  const std::string reel = data().add_reel("Trip", {{kVideoA, 60'000}, {kVideoB, 90'250}});
  finished_media(kVideoB);
  int writes = 0;
  // A writer that waits a moment at most, as a trim made meanwhile would.
  auto write_meanwhile = [&] {
    // A second connection stands in for another writer, waiting far less than a slow disk might
    // take. If the listing still held its read open at this point, the update could run into the
    // lock and throw.
    sql::Database other(data().path().string(), SQLITE_OPEN_READWRITE, 200);
    EXPECT_NO_THROW(other.exec("UPDATE runs SET user_rating = 1")) << "write " << writes;
    ++writes;
  };
  EXPECT_EQ(library::library({}, write_meanwhile).size(), 2u);
  EXPECT_EQ(library::reel_view(reel, write_meanwhile)->clips.size(), 2u);
  EXPECT_EQ(library::cuts_made(data().open(), "{}", nullptr, {}, write_meanwhile).size(), 1u);
  // Three listings, three writes: without this count, a listing that left out the callback would
  // pass unnoticed.
  EXPECT_EQ(writes, 3);
}

// A database of level 2 gives null for a reel, just as a plain video's hash does, and not an
// error.
TEST_F(Library, ReelsOnOlderDatabasesAreNone) {
  data(2).add_run();
  EXPECT_EQ(ok("reel", {{"fileHash", kVideoA}}), nullptr);
}

TEST_F(Library, ReelIdentityGivesTheKnownDigests) {
  // The digest is fixed for a given list of hashes, so a change in how it is worked out would give
  // a known reel another identity. The order of the members counts, as the swapped pair shows.
  EXPECT_EQ(ok("reel_identity", {{"hashes", {kVideoA, kVideoB}}}),
            "c1feb19b6b1de6b58b6a2920ecd5a1fd");
  EXPECT_EQ(ok("reel_identity", {{"hashes", Json::array()}}), "c6e24aac92eb038bda934b1705f346c6");
  EXPECT_NE(ok("reel_identity", {{"hashes", {kVideoB, kVideoA}}}),
            "c1feb19b6b1de6b58b6a2920ecd5a1fd");
  // A reel of one video must not take that video's own hash, or the two would be one project in
  // the list.
  EXPECT_NE(ok("reel_identity", {{"hashes", {kVideoA}}}), kVideoA);
  EXPECT_FALSE(call("reel_identity", {{"hashes", {1, 2}}}).ok);
}

TEST_F(Library, NoteOpenedKeepsTheFirstOpeningAndRefusesWhatIsNotAHash) {
  data().add_run();
  ok("note_opened", {{"fileHash", kVideoC}, {"sourceFile", "/one.mp4"}, {"durationS", 1.0}});
  // Both times are set to a word that is no time, so a fresh stamp can be told from the old value
  // however quickly the second call follows.
  data().exec("UPDATE opened SET first_opened_at = 'first', last_opened_at = 'first'");
  EXPECT_EQ(
      ok("note_opened", {{"fileHash", kVideoC}, {"sourceFile", "/two.mp4"}, {"durationS", 2.0}}),
      true);
  // Opening the file again updates its one row: the path and the last time are new, the first time
  // stays.
  EXPECT_EQ(data().integer("SELECT COUNT(*) FROM opened"), 1);
  EXPECT_EQ(data().text("SELECT first_opened_at FROM opened"), "first");
  EXPECT_NE(data().text("SELECT last_opened_at FROM opened"), "first");
  EXPECT_EQ(data().text("SELECT source_file FROM opened"), "/two.mp4");

  // These would be trouble as a folder name or an argument, or are empty. Each is refused with the
  // same message, and the count below shows that no row was added.
  for (const char* bad : {"../../etc", "", "-rf", "aa/bb"}) {
    Answer a =
        call("note_opened", {{"fileHash", bad}, {"sourceFile", "/x.mp4"}, {"durationS", 1.0}});
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_EQ(a.error, "That isn't a video Tovu knows.");
  }
  EXPECT_EQ(data().integer("SELECT COUNT(*) FROM opened"), 1);
}

TEST_F(Library, NoteOpenedOnADatabaseWithoutTheTableIsFalse) {
  // Level 2 has no table for openings, so there is nowhere to note one. The answer is false, as
  // with no database, and not an error.
  data(2).add_run();
  EXPECT_EQ(ok("note_opened", {{"fileHash", kVideoC}, {"sourceFile", "/x"}, {"durationS", 1.0}}),
            false);
}

TEST_F(Library, HidingAddsEachHashOnceAndWritesOnlyAChange) {
  fs::path file = work() / "settings.json";
  ok("hide_recents", {{"fileHashes", Json::array()}});
  EXPECT_FALSE(fs::exists(file));
  // A hash named twice in one call is kept once, in the order first given.
  ok("hide_recents", {{"fileHashes", {kVideoA, kVideoB, kVideoA}}});
  EXPECT_EQ(load_settings().hidden_recents, (std::vector<std::string>{kVideoA, kVideoB}));
  write_file(file, read_file(file) + " ");  // a change of ours that a rewrite would drop
  ok("hide_recents", {{"fileHashes", {kVideoB}}});
  EXPECT_EQ(read_file(file).back(), ' ');

  // One bad hash refuses the whole call: kVideoC, though valid and first in the list, is not
  // hidden either.
  Answer bad = call("hide_recents", {{"fileHashes", {kVideoC, "../x"}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(load_settings().hidden_recents.size(), 2u);

  // Settings that can't be parsed make the command fail with the file left as it was. Writing
  // fresh settings over it would lose whatever the user had there.
  write_file(file, "{not json");
  EXPECT_FALSE(call("hide_recents", {{"fileHashes", {kVideoC}}}).ok);
  EXPECT_EQ(read_file(file), "{not json");
}

TEST_F(Library, RestoringBringsBackHiddenProjectsAndDeletedOnesOnlyWhenSetUpAgain) {
  // The case's inputs are whether A was deleted, whether it was already marked as set up again,
  // and whether this call asks for that; the last two fields are what must hold afterwards. A
  // stays hidden in just one case: deleted, not set up before and not now.
  struct Case {
    const char* name;
    bool deleted;
    bool set_up_again;
    bool set_up;
    bool stays_hidden;
    bool set_up_after;
  } cases[] = {
      {"only hidden", false, false, false, false, false},
      {"only hidden, set up", false, false, true, false, false},
      {"deleted", true, false, false, true, false},
      {"deleted, set up now", true, false, true, false, true},
      {"deleted, set up before", true, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string forgotten = c.deleted ? R"({")" + std::string(kVideoA) +
                                            R"(":{"runs_through":3,"set_up_again":)" +
                                            (c.set_up_again ? "true" : "false") + "}}"
                                      : "{}";
    settings(R"({"hidden_recents":[")" + std::string(kVideoA) + R"(",")" + kVideoB +
             R"("],"forgotten":)" + forgotten + "}");
    ok("restore_recents", {{"fileHashes", {kVideoA, kVideoB}}, {"setUp", c.set_up}});
    Settings s = load_settings();
    std::vector<std::string> want;
    if (c.stays_hidden) want.push_back(kVideoA);
    EXPECT_EQ(s.hidden_recents, want);  // B, only hidden, comes back in any case
    // For a project that wasn't deleted, the test on c.deleted stops the expression early;
    // forgotten has no entry for it then, and at would throw.
    EXPECT_EQ(c.deleted && s.forgotten.at(kVideoA).set_up_again, c.set_up_after);
  }
  // Without setUp, a deleted project stays hidden and one only hidden comes back.
  settings(R"({"hidden_recents":[")" + std::string(kVideoA) + R"(",")" + kVideoB +
           R"("],"forgotten":{")" + kVideoA + R"(":{"runs_through":3,"set_up_again":false}}})");
  ok("restore_recents", {{"fileHashes", {kVideoA, kVideoB}}});
  // Leaving setUp out acts as false does: A stays hidden with its flag unchanged, and B comes
  // back.
  EXPECT_EQ(load_settings().hidden_recents, std::vector<std::string>{kVideoA});
  EXPECT_FALSE(load_settings().forgotten.at(kVideoA).set_up_again);
  // Nothing hidden and nothing deleted: nothing is written.
  settings("{}");
  // Asking to set up a project that was not deleted must not create a forgotten entry for it, so
  // the file keeps its two characters.
  ok("restore_recents", {{"fileHashes", {kVideoC}}, {"setUp", true}});
  EXPECT_EQ(read_file(work() / "settings.json"), "{}");
}

}  // namespace
}  // namespace tovu::testing
