#include "clips/clip_jobs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <thread>

#include "clips_fixture.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "library/deletion.hpp"
#include "naming/rename_journal.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"
#include "support/processes.hpp"
#include "support/video_fixtures.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using testing::ClipsTest;

// The engine's command lines, as the stand-in logs them.
class ClipJobs : public ClipsTest {
 protected:
  void SetUp() override {
    ClipsTest::SetUp();
    if (!fs::exists(fs::path(TOVU_STANDIN_DIR) / "bin" / "tovu")) GTEST_SKIP() << "no stand-in";
    fs::remove(engine());
    env_.set("UV_PROJECT_ENVIRONMENT", TOVU_STANDIN_DIR);
    env_.set("TOVU_STANDIN_LOG", (root() / "argv.log").string());
  }
  Strings engine_line(const std::string& name, const Json& args) {
    fs::remove(root() / "argv.log");
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << ": " << a.error;
    EXPECT_NE(a.reply.json.value("code", Json(0)), Json(2)) << "the engine refused the line";
    std::string log = testing::read_file(root() / "argv.log");
    return Json::parse(log.substr(0, log.find('\n'))).get<Strings>();
  }
  void ai_on() { store_->write(kAnthropicKeyEntry, "sk-ant-test"); }
  // A short video the stand-in found clips in, and the file hash it names the video by.
  std::pair<std::string, std::string> found_video() {
    const std::string video = (videos_.path() / "talk.mp4").string();
    testing::make_media(video, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=3",
                                "-f", "lavfi", "-i", "sine=duration=3", "-shortest", "-pix_fmt",
                                "yuv420p"});
    Json found = ok("find_clips", {{"paths", {video}}, {"ask", nullptr}});
    EXPECT_EQ(found["ok"], true) << found;
    std::string hash;
    for (const auto& entry : fs::directory_iterator(work() / "clips"))
      if (entry.path().extension() == ".json") hash = entry.path().stem().string();
    EXPECT_FALSE(hash.empty());
    return {video, hash};
  }
  testing::TempDir videos_;
};

const std::string v = "/videos/talk.mp4";

TEST_F(ClipJobs, FindClipsReachesTheEngineWithTheLinesOfItsAsk) {
  settings(R"({"clip_style":{"length":"60s"},"tighten_clips":true})");
  struct Case {
    Json ask;
    Strings tail;  // after "clips" and the path
  } without_ai[] = {
      {nullptr, {"--no-api", "--length", "60s", "--tighten"}},
      {{{"length", "any"}, {"count", 0}}, {"--no-api", "--count", "1", "--tighten"}},
      {{{"length", "auto"}, {"count", 45}}, {"--no-api", "--count", "30", "--tighten"}},
      {{{"length", "huge"}, {"count", 12}},
       {"--no-api", "--length", "60s", "--count", "12", "--tighten"}},
      {{{"kind", "podcast"},
        {"focus", "funny"},
        {"lookFor", "cats"},
        {"noPeople", true},
        {"more", true},
        {"fromS", 12.34567},
        {"toS", -1}},
       {"--no-api", "--length", "60s", "--no-people", "--more", "--from", "12.346", "--tighten"}},
  };
  for (const auto& c : without_ai) {
    Strings want = {"clips", v};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(engine_line("find_clips", {{"paths", {v}}, {"ask", c.ask}}), want) << c.ask;
  }
  ai_on();
  settings(R"({"clip_style":{"length":"auto"}})");
  struct Case2 {
    Json ask;
    Strings tail;
  } with_ai[] = {
      {{{"kind", "podcast"},
        {"focus", "funny"},
        {"lookFor", "  cats  "},
        {"noPeople", true},
        {"more", true},
        {"fromS", 0},
        {"toS", 30}},
       {"--no-people", "--more", "--kind", "podcast", "--focus", "funny", "--look-for", "cats",
        "--from", "0.000", "--to", "30.000"}},
      {{{"kind", "Podcast"}, {"focus", "cats"}, {"lookFor", "   "}, {"length", "short"}},
       {"--length", "short"}},
      {{{"lookFor", std::string(400, 'x')}}, {"--look-for", std::string(300, 'x')}},
  };
  for (const auto& c : with_ai) {
    Strings want = {"clips", v};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(engine_line("find_clips", {{"paths", {v}}, {"ask", c.ask}}), want) << c.ask;
  }
  settings(R"({"use_api":false})");
  EXPECT_EQ(engine_line("find_clips", {{"paths", {v}}, {"ask", {{"kind", "podcast"}}}}),
            (Strings{"clips", v, "--no-api"}));
}

TEST_F(ClipJobs, SaveAndPremakeReachTheEngineWithTheRenderOfTheStyleKitAndProject) {
  const Json base = {{"paths", {v}},        {"ranks", {0, 3, 0, 5}}, {"format", nullptr},
                     {"captions", nullptr}, {"fileHash", nullptr},   {"kit", nullptr}};
  auto with = [&](Json extra) {
    Json a = base;
    for (auto& [k, value] : extra.items()) a[k] = value;
    return a;
  };
  // The defaults: the clip style's 9:16, bold captions, hook and punch-ins.
  EXPECT_EQ(engine_line("save_clips", base),
            (Strings{"save-clips", v, "--only", "3,5", "--format", "9:16", "--captions", "bold",
                     "--hook", "--punch-ins", "--project-folder", "--use-premade"}));
  const fs::path logo = root() / "logo.png";
  testing::write_file(logo, "png");
  settings(R"({"advanced":{"quality":"best","sound":"mute","format":"1:1","size":"720"},
    "clip_style":{"frame":"centre","highlight":"#00ff7f","end_card":"subscribe","end_text":"  )" +
           std::string(100, 'e') +
           R"(  ","caption_size":"xl","caption_place":"top","hook_place":"middle",
      "editor_files":true,"broll":false,"progress_bar":true,"logo":")" +
           logo.string() +
           R"json(","logo_corner":"top-left","logo_size":"l","language":"ja"},
    "brand_kits":[{"id":"k1","highlight":"lilac","caption_place":"bottom","end_card":"card","logo_corner":"off"}],
    "project_styles":{"abc123":{"hookPlace":"side","broll":true,"punchIns":false}},
    "project_names":{"abc123":{"name":"Talk","folder":"Talk (2)"}}})json");
  // A file of an earlier version (caption place "top"): read with today's values.
  EXPECT_EQ(engine_line("save_clips", with({{"ranks", {0}},
                                            {"format", "4:5"},
                                            {"captions", "karaoke"},
                                            {"fileHash", "abc123"}})),
            (Strings{"save-clips",       v,
                     "--quality",        "best",
                     "--sound",          "mute",
                     "--format",         "9:16",
                     "--frame",          "centre",
                     "--captions",       "karaoke",
                     "--highlight",      "#00ff7f",
                     "--end-card",       "subscribe",
                     "--caption-size",   "xl",
                     "--caption-place",  "middle",
                     "--hook",           "--hook-place",
                     "middle",           "--editor-files",
                     "--broll",          "--progress-bar",
                     "--logo",           logo.string(),
                     "--logo-corner",    "top-left",
                     "--logo-size",      "l",
                     "--end-text",       std::string(80, 'e'),
                     "--project-folder", "--project-name",
                     "Talk (2)",         "--use-premade"}));
  ai_on();
  EXPECT_EQ(engine_line("premake_clips", with({{"format", "16:9"}, {"kit", "k1"}})),
            (Strings{"save-clips",
                     v,
                     "--only",
                     "3,5",
                     "--quality",
                     "best",
                     "--sound",
                     "mute",
                     "--format",
                     "16:9",
                     "--frame",
                     "centre",
                     "--captions",
                     "bold",
                     "--highlight",
                     "lilac",
                     "--hook",
                     "--hook-place",
                     "middle",
                     "--punch-ins",
                     "--editor-files",
                     "--language",
                     "ja",
                     "--premake"}));
  settings(
      R"({"clip_style":{"brand":false,"end_card":"subscribe","end_text":"x","progress_bar":true,"highlight":"#00FF7","hook":true,"hook_place":"top","language":"pt"}})");
  EXPECT_EQ(engine_line("save_clips", base),
            (Strings{"save-clips", v, "--only", "3,5", "--format", "9:16", "--captions", "bold",
                     "--hook", "--punch-ins", "--project-folder", "--use-premade"}));
}

TEST_F(ClipJobs, PreviewsAndRecutReachTheEngineAsTheyAreGiven) {
  EXPECT_EQ(engine_line("clip_previews", {{"paths", {v, v}}}), (Strings{"clip-previews", v, v}));
  EXPECT_EQ(engine_line("recut", {{"runId", 42}, {"look", nullptr}, {"kit", "nope"}}),
            (Strings{"recut", "42"}));
  Json look = {{"captions", "pop"}, {"progressBar", true}, {"logo", false},    {"endCard", false},
               {"music", nullptr},  {"shape", "9:16"},     {"frame", "follow"}};
  Strings with_look = engine_line("recut", {{"runId", -3}, {"look", look}, {"kit", "nope"}});
  ASSERT_EQ(with_look.size(), 4u);
  EXPECT_EQ(Strings(with_look.begin(), with_look.begin() + 3), (Strings{"recut", "-3", "--look"}));
  EXPECT_EQ(with_look[3],
            engine_line("recut", {{"runId", -3}, {"look", look}, {"kit", nullptr}})[3]);
  EXPECT_EQ(Json::parse(with_look[3])["overlay"]["captions"], "pop");
}

TEST_F(ClipsTest, EngineJobsRefuseEmptyOrUnsafeSourcesBeforeRunning) {
  const Json none = Json::array();
  EXPECT_EQ(error("find_clips", {{"paths", none}}),
            "Nothing to find clips in \u2014 no video was given.");
  EXPECT_EQ(error("clip_previews", {{"paths", none}}),
            "Nothing to make previews for \u2014 no video was given.");
  Json render = {{"paths", none}, {"ranks", {1}}};
  EXPECT_EQ(error("save_clips", render), "Nothing to save clips from \u2014 no video was given.");
  EXPECT_EQ(error("premake_clips", render), "Nothing to make ahead.");
  settings(R"({"make_ahead":false})");
  EXPECT_EQ(error("premake_clips", {{"paths", {"/v.mp4"}}, {"ranks", none}}),
            "Nothing to make ahead.");
  EXPECT_EQ(error("premake_clips", {{"paths", {"/v.mp4"}}, {"ranks", {0}}}),
            "Making ahead is switched off in Settings.");
  EXPECT_EQ(error("find_clips", {{"paths", {"--help"}}}),
            "\u201c--help\u201d isn't a file Tovu can open.");
  EXPECT_NE(error("find_clips", {{"paths", {"/v.mp4"}}, {"ask", {{"count", -1}}}}).find("ask"),
            std::string::npos);
}

// Another process renames the project while a job makes things in its folder: the job keeps
// the folder, the project's rename says the folder stays while Tovu is making something, and the
// cut's rename is refused.
TEST_F(ClipJobs, ARenameFromAnotherProcessWhileAJobMakesThingsLeavesTheFolderToTheJob) {
  const auto [video, hash] = found_video();
  ASSERT_FALSE(hash.empty());
  // A highlight with stills: the project has its folder.
  const Json run = {{"paths", {video}}, {"duration", "3s"}, {"preset", "action"},
                    {"stills", 2},      {"useApi", false},  {"fast", true},
                    {"fileHash", hash}};
  Json made = ok("run_pipeline", run);
  ASSERT_EQ(made["ok"], true) << made;
  int64_t run_id = 0, still_id = 0;
  fs::path folder;
  {
    sql::Database db(app_db_path().string(), SQLITE_OPEN_READONLY);
    auto st = db.prepare(
        "SELECT r.id, r.cut_path, s.id FROM runs r JOIN stills s ON s.run_id = r.id "
        "WHERE r.file_hash = ?1 ORDER BY s.id LIMIT 1");
    st.bind(1, hash);
    ASSERT_TRUE(st.step()) << "the run made no stills";
    run_id = st.int64(0);
    folder = fs::path(st.text(1)).parent_path().parent_path();
    still_id = st.int64(2);
  }
  ASSERT_TRUE(fs::is_directory(folder / "Stills")) << folder;

  const Json save = {{"paths", {video}},  {"ranks", {1}},     {"format", nullptr},
                     {"captions", "none"}, {"fileHash", hash}, {"kit", nullptr}};
  struct Case {
    const char* command;
    Json args;
    std::string hang;  // the engine's subcommand and the step it stops at
  } cases[] = {
      {"save_clips", save, "save-clips@save"},
      {"recut", {{"runId", run_id}, {"look", nullptr}, {"kit", nullptr}}, "recut@assemble"},
      {"restill", {{"stillId", still_id}}, "restill@stills"},
      {"run_pipeline", run, "process@probe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    env_.set("TOVU_STANDIN_HANG", c.hang);
    const std::string hanging = "hanging at " + c.hang.substr(c.hang.find('@') + 1);
    const size_t before = sink_->events().size();
    auto job = std::async(std::launch::async, [&] { return call(c.command, c.args); });
    bool holding = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !holding && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      const std::vector<std::string> events = sink_->events();
      for (size_t i = before; i < events.size(); ++i)
        holding |= events[i].find(hanging) != std::string::npos;
    }
    EXPECT_TRUE(holding) << "the job never got going";
    testing::RunResult renamed = testing::run_process(
        {TOVU_DESKTOP_EXE, "call", "rename_project",
         R"({"fileHash":")" + hash + R"(","name":"Beach"})"});
    testing::RunResult cut = testing::run_process(
        {TOVU_DESKTOP_EXE, "call", "rename_cut",
         R"({"fileHash":")" + hash + R"(","name":"Beach","runId":null})"});
    // Nor does the job keep other writers out of the database while it works.
    {
      sql::Database db(app_db_path().string(), SQLITE_OPEN_READWRITE, 2000);
      EXPECT_NO_THROW(db.exec("UPDATE runs SET settings = settings WHERE id = " +
                              std::to_string(run_id)));
    }
    app_.run_state->cancel();
    job.get();
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    std::string out = renamed.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const std::string answer = out.substr(out.rfind('\n') + 1);  // the last line
    EXPECT_EQ(Json::parse(answer),
              Json({{"name", "Beach"},
                    {"moved", false},
                    {"note",
                     "The name is saved; the folder keeps its old name while Tovu is making "
                     "something."}}));
    EXPECT_NE(cut.status, 0);
    EXPECT_NE(cut.err.find("Couldn't rename it while Tovu is making something."),
              std::string::npos)
        << cut.err;
    EXPECT_TRUE(fs::is_directory(folder / "Highlight cut"));
    EXPECT_TRUE(fs::is_directory(folder / "Stills"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "Beach"));
  }
}

// A save waits while a rename in another window holds the project's rename lock. A Cancel
// meanwhile answers that it stopped the job, and the clip is not made once the rename is done.
TEST_F(ClipJobs, ACancelWhileASaveWaitsForARenameEndsTheSave) {
  const auto [video, hash] = found_video();
  ASSERT_FALSE(hash.empty());
  std::string error;
  std::optional<FileLock> renaming = lock_project_renames(hash, true, error);
  ASSERT_TRUE(renaming) << error;
  const fs::path lock = work() / "renames" / (hash + ".lock");
  auto waiting = [&] { return testing::someone_waits_on(lock); };
  ASSERT_FALSE(waiting());
  auto save = std::async(std::launch::async, [&, video = video, hash = hash] {
    return call("save_clips", {{"paths", {video}}, {"ranks", {1}}, {"format", nullptr},
                               {"captions", "none"}, {"fileHash", hash}, {"kit", nullptr}});
  });
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !waiting() && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
  }
  ASSERT_TRUE(waiting()) << "the save never waited for the rename";
  EXPECT_TRUE(app_.run_state->cancel());
  renaming.reset();
  Answer saved = save.get();
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.reply.json["detail"], "cancelled") << saved.reply.json;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(out(), ec), end; !ec && it != end; it.increment(ec))
    EXPECT_NE(it->path().filename(), "Clips") << "a clip was made after the cancel";
}

// Deleting a project while its clips are being found stops the find, as it stops the
// project's other jobs: the deleted project's clips file is not written back after it.
TEST_F(ClipJobs, DeletingAProjectStopsTheFindOfItsClips) {
  const auto [video, hash] = found_video();
  ASSERT_FALSE(hash.empty());
  env_.set("TOVU_STANDIN_HANG", "clips@pick");
  const size_t before = sink_->events().size();
  auto find = std::async(std::launch::async, [&, video = video] {
    return call("find_clips", {{"paths", {video}}, {"ask", nullptr}});
  });
  bool hanging = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !hanging && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    const std::vector<std::string> events = sink_->events();
    for (size_t i = before; i < events.size(); ++i)
      hanging |= events[i].find("hanging at pick") != std::string::npos;
  }
  ASSERT_TRUE(hanging) << "the find never got going";
  ::testing::internal::CaptureStderr();
  library::DeleteReport deleted = library::delete_project(*app_.run_state, hash, false);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(deleted.copies_kept);
  const bool stopped = find.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!stopped) app_.run_state->cancel();
  EXPECT_TRUE(stopped) << "the find went on after the deletion";
  find.get();
  EXPECT_FALSE(fs::exists(work() / "clips" / (hash + ".json")));
}

// An edit made while the engine writes previews keeps both: the engine waits for the clips
// file's lock, which the app holds from its read to its write.
using ClipLock = ClipJobs;

TEST_F(ClipLock, AClipEditedWhilePreviewsRunKeepsBothChanges) {
  const auto [video, hash] = found_video();
  ASSERT_FALSE(hash.empty());
  Json doc = stored_json(hash);
  ASSERT_FALSE(doc["clips"].empty());
  for (auto& clip : doc["clips"]) {
    clip.erase("poster");
    clip.erase("words");
  }
  put_clips(doc.dump(), hash);
  const double start = doc["clips"][0]["start_s"], end = doc["clips"][0]["end_s"];

  std::string error;
  auto held = FileLock::acquire(lock_path_for(clips_file(hash)), error);
  ASSERT_TRUE(held) << error;
  auto previews = std::async(std::launch::async, [&] {
    return call("clip_previews", {{"paths", {video}}});
  });
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting; ++i) {
    ASSERT_NE(previews.wait_for(std::chrono::milliseconds(50)), std::future_status::ready)
        << "the engine wrote the clips file without its lock";
    waiting = testing::someone_waits_on(fs::path(clips_file(hash).string() + ".lock"));
  }
  ASSERT_TRUE(waiting) << "the engine never asked for the lock";
  // The app's edit, as edit_clip makes it while holding the lock.
  Json now = stored_json(hash);
  Json edited = now;
  edited["clips"][0]["kept"] = true;
  edited["clips"][0]["title"] = "Mine now";
  put_clips(edited.dump(), hash);
  held.reset();
  Answer done = previews.get();
  ASSERT_TRUE(done.ok) << done.error;
  Json view = ok("edit_clip", {{"fileHash", hash},
                               {"startS", start},
                               {"endS", end},
                               {"edit", {{"post", {{"to", {"x"}}}}}}});
  Json clip = view["clips"][0];
  EXPECT_EQ(clip["kept"], true);
  EXPECT_EQ(clip["title"], "Mine now");
  EXPECT_EQ(clip["post"]["to"], Json::array({"x"}));
  EXPECT_TRUE(clip["poster"].is_object()) << clip;
  EXPECT_FALSE(clip["words"].empty());
}

}  // namespace
}  // namespace tovu
