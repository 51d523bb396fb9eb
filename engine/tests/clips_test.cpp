// The clips family: clips writes the clips file, clip-previews fills posters and words,
// save-clips renders into the project folder (or ahead into the cache) and records it.
#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <thread>

#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "lib/files.hpp"
#include "lib/digest.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

class Clips : public EngineTest {
 protected:
  fs::path clips_file(const fs::path& video) {
    return work() / "clips" / (hash_video_file(video) + ".json");
  }
  Json read_clips(const fs::path& video) {
    return Json::parse(tovu::testing::read_file(clips_file(video)));
  }
  void write_clips(const fs::path& video, const Json& doc) {
    tovu::testing::write_file(clips_file(video), doc.dump(2));
  }
  // Two clips found, moved to start in the same second (10.2 s and 10.7 s).
  void find_two_clips_in_one_second(const fs::path& video) {
    ASSERT_EQ(run_engine({"clips", video.string(), "--count", "2"}).status, 0);
    Json doc = read_clips(video);
    doc["clips"][0]["start_s"] = 10.2;
    doc["clips"][0]["end_s"] = 13.0;
    doc["clips"][1]["start_s"] = 10.7;
    doc["clips"][1]["end_s"] = 14.0;
    write_clips(video, doc);
  }
};

TEST_F(Clips, FindWritesASortedClipsFileTheAppCanRead) {
  fs::path talk = fixture("talk.mp4");
  env_.set("TOVU_STANDIN_NOW", "2026-03-07T09:05:03+00:00");
  EngineRun run = run_engine({"clips", talk.string(), "--no-api", "--count", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto stages = run.stages();
  EXPECT_NE(std::find(stages.begin(), stages.end(), "listen"), stages.end());
  EXPECT_EQ(run.last("pick")["found"].size(), 2u);
  EXPECT_EQ(run.last("done")["added"], 2);
  EXPECT_EQ(run.last("done")["without_people"], false);

  std::string text = tovu::testing::read_file(clips_file(talk));
  Json doc = Json::parse(text);
  EXPECT_EQ(nlohmann::json::parse(text).dump(2), text);  // keys in byte order, two-space indent
  EXPECT_EQ(doc["file_hash"], hash_video_file(talk));
  EXPECT_EQ(doc["sources"], Json::array({talk.string()}));
  EXPECT_EQ(doc["made_at"], "2026-03-07T09:05:03+00:00");
  EXPECT_EQ(doc["chosen_by"]["picker"], "local");
  EXPECT_EQ(doc["chosen_by"]["detail"], nullptr);  // --no-api: no notice
  EXPECT_EQ(doc["asked"]["count"], 2);
  ASSERT_EQ(doc["clips"].size(), 2u);
  for (const auto& clip : doc["clips"]) {
    double start = clip["start_s"], end = clip["end_s"];
    EXPECT_LE(end - start, 5.0 + 1e-9);  // within a quarter of the 20 s
    EXPECT_GE(end - start, 3.0);
    EXPECT_GE(clip["hook_s"].get<double>(), start);
    EXPECT_LE(clip["hook_s"].get<double>(), end);
    for (const char* key : {"hook", "flow", "payoff", "stands_alone"})
      EXPECT_TRUE(clip["parts"][key].is_number());
    EXPECT_EQ(clip["kept"], false);
    EXPECT_EQ(clip["new"], true);
    EXPECT_EQ(clip["cut_words"], Json::array());
    // Words reach 20 s beyond the clip so a moved clip can rebuild what was said.
    for (const auto& word : clip["words"]) {
      EXPECT_GE(word[0].get<double>(), start - 20);
      EXPECT_LT(word[0].get<double>(), end + 20);
    }
  }
  EXPECT_LT(doc["clips"][0]["start_s"].get<double>(), 8.0);  // the loud part is among them
}

TEST_F(Clips, ChooserNoteFollowsTheKeyAndTheKnob) {
  fs::path talk = fixture("short.mp4");
  struct Case {
    const char* key;
    const char* knob;
    bool no_api;
    Json picker, detail;
  };
  const Case cases[] = {{nullptr, nullptr, false, "local", "no AI key set"},
                        {nullptr, nullptr, true, "local", nullptr},
                        {"sk-test", nullptr, false, "ai", nullptr},
                        {"sk-test", "allowance used up", false, "local", "allowance used up"}};
  for (const auto& c : cases) {
    c.key ? env_.set("ANTHROPIC_API_KEY", c.key) : env_.unset("ANTHROPIC_API_KEY");
    c.knob ? env_.set("TOVU_STANDIN_AI_DETAIL", c.knob) : env_.unset("TOVU_STANDIN_AI_DETAIL");
    std::vector<std::string> args = {"clips", talk.string(), "--count", "1"};
    if (c.no_api) args.push_back("--no-api");
    ASSERT_EQ(run_engine(args).status, 0);
    Json chosen = read_clips(talk)["chosen_by"];
    EXPECT_EQ(chosen["picker"], c.picker);
    EXPECT_EQ(chosen.value("detail", Json()), c.detail) << chosen.dump();
  }
}

TEST_F(Clips, MoreKeepsTheClipsAndWhatTheAppAddedToThem) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
  Json doc = read_clips(talk);
  doc["clips"][0]["kept"] = true;
  doc["clips"][0]["translations"] = {{"fr", "x"}};  // a key the engine does not know
  write_clips(talk, doc);
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2", "--more"}).status, 0);
  Json more = read_clips(talk);
  ASSERT_EQ(more["clips"].size(), 3u);
  EXPECT_EQ(more["clips"][0]["kept"], true);
  EXPECT_EQ(more["clips"][0]["new"], false);
  EXPECT_EQ(more["clips"][0]["translations"]["fr"], "x");
  EXPECT_EQ(more["clips"][1]["new"], true);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(more["clips"][i]["end_s"] <= more["clips"][0]["start_s"] ||
                more["clips"][i]["start_s"] >= more["clips"][0]["end_s"]);
  }
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
  EXPECT_EQ(read_clips(talk)["clips"].size(), 1u);  // without --more the file is replaced
}

TEST_F(Clips, PreviewsFillPostersAndWordsKeepingTheAppsChanges) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2"}).status, 0);
  Json doc = read_clips(talk);
  doc["clips"][1]["words"] = Json::array();
  doc["clips"][1]["said"] = "";
  doc["clips"][0]["title"] = "Mine";
  write_clips(talk, doc);
  EngineRun run = run_engine({"clip-previews", talk.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  Json after = read_clips(talk);
  EXPECT_EQ(after["clips"][0]["title"], "Mine");
  for (const auto& clip : after["clips"]) {
    ASSERT_TRUE(clip["poster"].is_object());
    EXPECT_EQ(clip["poster"]["looked"], true);
    EXPECT_TRUE(fs::exists(clip["poster"]["path"].get<std::string>()));
    EXPECT_GE(clip["poster"]["cx"].get<double>(), 0.0);
    EXPECT_LE(clip["poster"]["cx"].get<double>(), 1.0);
  }
  EXPECT_FALSE(after["clips"][1]["words"].empty());
  EXPECT_FALSE(after["clips"][1]["said"].get<std::string>().empty());
  // Looked posters end the loop: nothing more to do.
  EngineRun again = run_engine({"clip-previews", talk.string()});
  auto stages = again.stages();
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "previews"), 0);
}

TEST_F(Clips, SaveRendersChosenClipsAndRecordsThem) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2"}).status, 0);
  Json doc = read_clips(talk);
  double start = doc["clips"][1]["start_s"];
  doc["clips"][1]["cut_words"] = Json::array({Json::array({start + 1, start + 2})});
  write_clips(talk, doc);

  env_.set("TOVU_PROGRESS", "off");
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "2", "--format", "9:16",
                        "--captions", "pop", "--premake"})
                .status,
            0);
  env_.set("TOVU_PROGRESS", "json");
  EngineRun run =
      run_engine({"save-clips", talk.string(), "--only", "2", "--format", "9:16", "--captions",
                  "pop", "--editor-files", "--project-folder", "--use-premade"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(std::find(run.logs.begin(), run.logs.end(), "save: clip 1 was made ahead"),
            run.logs.end());
  auto first_save = std::find_if(run.progress.begin(), run.progress.end(),
                                 [](const Json& line) { return line["stage"] == "save"; });
  ASSERT_NE(first_save, run.progress.end());
  EXPECT_EQ((*first_save)["clip_start_s"], start);
  EXPECT_EQ(run.last("save")["saved_start_s"], start);
  Json saved = read_clips(talk)["clips"][1]["saved"];
  fs::path file = saved["path"].get<std::string>();
  EXPECT_EQ(file.parent_path(), out() / "talk" / "Clips");
  EXPECT_EQ(file.filename().string().rfind("talk 00-", 0), 0u);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(saved["captions"].get<std::string>()));
  EXPECT_TRUE(fs::exists(fs::path(file).replace_extension(".xml")));
  EXPECT_EQ(saved["notes"], Json::array());
  auto probe = tovu::testing::run_process({"ffprobe", "-v", "error", "-show_entries",
                                           "format=duration:stream=width,height", "-of",
                                           "default=nw=1", file.string()});
  EXPECT_NE(probe.out.find("width=720"), std::string::npos);
  double clip_length = doc["clips"][1]["end_s"].get<double>() - start;
  double duration = std::atof(probe.out.substr(probe.out.find("duration=") + 9).c_str());
  EXPECT_NEAR(duration, clip_length - 1, 0.2);  // the cut words are gone
  EXPECT_EQ(read_clips(talk)["clips"][0].value("saved", Json()), nullptr);
}

// A clip made ahead is not the one saved once the logo or the music it was made with changed
// in its file, under the same name: the save makes it afresh with what the files hold now.
TEST_F(Clips, AClipMadeAheadWithALogoOrMusicThatChangedSinceIsMadeAfresh) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
  auto make = [](const std::vector<std::string>& args) {
    std::vector<std::string> line = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    line.insert(line.end(), args.begin(), args.end());
    ASSERT_EQ(tovu::testing::run_process(line).status, 0);
  };
  const fs::path logo = root() / "logo.png";
  const fs::path song = work() / "music" / "song.wav";
  fs::create_directories(song.parent_path());
  const struct {
    const char* what;
    std::function<void()> first, changed;
  } cases[] = {
      {"logo", [&] { make({"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1", logo.string()}); },
       [&] { make({"-f", "lavfi", "-i", "color=c=blue:s=64x32", "-frames:v", "1", logo.string()}); }},
      {"music", [&] { make({"-f", "lavfi", "-i", "sine=f=440:d=4", song.string()}); },
       [&] { make({"-f", "lavfi", "-i", "sine=f=880:d=4", song.string()}); }},
  };
  make({"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1", logo.string()});
  make({"-f", "lavfi", "-i", "sine=f=440:d=4", song.string()});
  Json doc = read_clips(talk);
  doc["clips"][0]["music"] = {{"track", "mine/song.wav"}, {"music", 40}};
  write_clips(talk, doc);
  const std::vector<std::string> look = {"--logo", logo.string(), "--logo-corner", "top-left"};
  auto save = [&](const char* last) {
    std::vector<std::string> line = {"save-clips", talk.string(), "--only", "1"};
    line.insert(line.end(), look.begin(), look.end());
    if (std::string(last) == "--premake") {
      line.push_back(last);
    } else {
      line.insert(line.end(), {"--project-folder", "--use-premade"});
    }
    return run_engine(line);
  };
  for (const auto& c : cases) {
    c.first();
    ASSERT_EQ(save("--premake").status, 0) << c.what;
    c.changed();
    EngineRun run = save("--use-premade");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::find(run.logs.begin(), run.logs.end(), "save: clip 1 was made ahead"),
              run.logs.end())
        << "the clip made with the earlier " << c.what << " was saved";
    c.first();
  }
}

// A clip saved later that starts in the same second as one saved before gets a file of its own;
// the first clip's video stays as it was.
TEST_F(Clips, AClipSavedLaterInTheSameSecondGetsAFileOfItsOwn) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_NO_FATAL_FAILURE(find_two_clips_in_one_second(talk));
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status, 0);
  fs::path first = read_clips(talk)["clips"][0]["saved"]["path"].get<std::string>();
  const std::string first_bytes = tovu::testing::read_file(first);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "2", "--project-folder"}).status, 0);
  fs::path second = read_clips(talk)["clips"][1]["saved"]["path"].get<std::string>();
  EXPECT_EQ(first, out() / "talk" / "Clips" / "talk 00-10.mp4");
  EXPECT_EQ(second, out() / "talk" / "Clips" / "talk 00-10 (2).mp4");
  EXPECT_TRUE(tovu::testing::read_file(first) == first_bytes) << "the first clip was replaced";
  EXPECT_TRUE(fs::exists(second));
}

// A clip saved again replaces what it was saved as before, once the new file is made: in the
// same folder under the same name, and after the project's folder took another name (the app
// moved it and rewrote the record). Nothing is left that no record names; another clip's file
// stays.
TEST_F(Clips, SavingAClipAgainReplacesItsEarlierFiles) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2"}).status, 0);
  const std::vector<std::string> first = {"save-clips", talk.string(), "--only", "1",
                                          "--captions", "pop", "--editor-files",
                                          "--project-folder"};
  auto saved = [&](int clip) {
    return fs::path(read_clips(talk)["clips"][clip]["saved"]["path"].get<std::string>());
  };
  auto clips_folder = [&](const std::string& project) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out() / project / "Clips"))
      names.insert(entry.path().filename().string());
    return names;
  };
  ASSERT_EQ(run_engine(first).status, 0);
  const fs::path named = saved(0);
  std::vector<std::string> other = first;
  other[3] = "2";
  ASSERT_EQ(run_engine(other).status, 0);
  const fs::path kept = saved(1);
  const std::string kept_bytes = tovu::testing::read_file(kept);
  ASSERT_EQ(run_engine(first).status, 0);
  const std::string stem = saved(0).stem().string();
  // The same name each time, not "(2)" beside it and back again.
  EXPECT_EQ(saved(0), named);
  ASSERT_EQ(run_engine(first).status, 0);
  EXPECT_EQ(saved(0), named);
  EXPECT_TRUE(tovu::testing::read_file(kept) == kept_bytes) << "another clip's file was replaced";
  EXPECT_EQ(clips_folder("talk"),
            (std::set<std::string>{stem + ".mp4", stem + ".srt", stem + ".xml",
                                   kept.filename().string(), kept.stem().string() + ".srt",
                                   kept.stem().string() + ".xml"}));
  // The folder renamed as the app renames it, the record rewritten with it.
  fs::rename(out() / "talk", out() / "Beach");
  Json doc = read_clips(talk);
  for (Json& clip : doc["clips"])
    for (const char* key : {"path", "captions", "editor"}) {
      std::string text = clip["saved"][key];
      text.replace(text.find("/talk/"), 6, "/Beach/");
      clip["saved"][key] = text;
    }
  write_clips(talk, doc);
  std::vector<std::string> renamed = first;
  renamed.insert(renamed.end(), {"--project-name", "Beach"});
  ASSERT_EQ(run_engine(renamed).status, 0);
  const std::string again = saved(0).stem().string();
  EXPECT_EQ(saved(0).parent_path(), out() / "Beach" / "Clips");
  EXPECT_EQ(again.rfind("Beach 00-", 0), 0u) << again;
  EXPECT_EQ(clips_folder("Beach"),
            (std::set<std::string>{again + ".mp4", again + ".srt", again + ".xml",
                                   kept.filename().string(), kept.stem().string() + ".srt",
                                   kept.stem().string() + ".xml"}));
  // Saved again under its name without captions or editor file: those it had before go.
  renamed = {"save-clips", talk.string(), "--only", "1", "--project-folder", "--project-name",
             "Beach"};
  ASSERT_EQ(run_engine(renamed).status, 0);
  EXPECT_EQ(saved(0).stem().string(), again);
  EXPECT_EQ(read_clips(talk)["clips"][0]["saved"]["captions"], nullptr);
  EXPECT_EQ(clips_folder("Beach"),
            (std::set<std::string>{again + ".mp4", kept.filename().string(),
                                   kept.stem().string() + ".srt",
                                   kept.stem().string() + ".xml"}));
}

// Clips saved again in one job: a name one of them took earlier in the job is that clip's, not
// the name another clip recorded before the job began. Clip 2 was saved as "talk 00-10", clip 1
// beside it; that file gone (removed by hand), clip 1 takes the name again, and clip 2, saved
// after it, does not replace what clip 1 has just been saved as.
TEST_F(Clips, ANameTakenEarlierInTheJobIsNotReplacedByAnotherClip) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_NO_FATAL_FAILURE(find_two_clips_in_one_second(talk));
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "2", "--project-folder"}).status, 0);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status, 0);
  const fs::path name = out() / "talk" / "Clips" / "talk 00-10.mp4";
  ASSERT_EQ(read_clips(talk)["clips"][1]["saved"]["path"], name.string());
  fs::remove(name);
  EngineRun run =
      run_engine({"save-clips", talk.string(), "--only", "1,2", "--project-folder"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json clips = read_clips(talk)["clips"];
  const fs::path first = clips[0]["saved"]["path"].get<std::string>();
  const fs::path second = clips[1]["saved"]["path"].get<std::string>();
  EXPECT_NE(first, second) << "two clips record one file";
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
}

// A clip saved again whose name another clip's record holds (an older Tovu's, or one copied by
// hand) takes a name of its own: the other clip's files stay as they were.
TEST_F(Clips, ASavedNameAnotherClipRecordsIsNotTakenAgain) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2"}).status, 0);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status, 0);
  Json doc = read_clips(talk);
  doc["clips"][1]["saved"] = doc["clips"][0]["saved"];
  write_clips(talk, doc);
  const fs::path shared = doc["clips"][0]["saved"]["path"].get<std::string>();
  const std::string bytes = tovu::testing::read_file(shared);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status, 0);
  const fs::path now = read_clips(talk)["clips"][0]["saved"]["path"].get<std::string>();
  EXPECT_NE(now, shared);
  EXPECT_TRUE(fs::exists(now));
  EXPECT_TRUE(tovu::testing::read_file(shared) == bytes) << "the other clip's file was replaced";
}

// Captions under a saved clip's name that its record does not name (the user's own, written
// beside a clip saved without captions) are not the clip's to replace: saved again with
// captions, it takes a name of its own, and their bytes stay.
TEST_F(Clips, CaptionsTheClipNeverMadeStayWhenItIsSavedAgainWithCaptions) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2"}).status, 0);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status, 0);
  const fs::path before = read_clips(talk)["clips"][0]["saved"]["path"].get<std::string>();
  fs::path users = before;
  users.replace_extension(".srt");
  tovu::testing::write_file(users, "1\n00:00:00,000 --> 00:00:01,000\nMy own words\n");
  const std::string bytes = tovu::testing::read_file(users);
  EngineRun run = run_engine(
      {"save-clips", talk.string(), "--only", "1", "--captions", "pop", "--project-folder"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json saved = read_clips(talk)["clips"][0]["saved"];
  ASSERT_TRUE(saved["captions"].is_string());
  EXPECT_NE(saved["captions"].get<std::string>(), users.string());
  EXPECT_TRUE(fs::exists(saved["captions"].get<std::string>()));
  EXPECT_TRUE(fs::exists(saved["path"].get<std::string>()));
  ASSERT_TRUE(fs::exists(users));
  EXPECT_TRUE(tovu::testing::read_file(users) == bytes) << "the user's captions were replaced";
}

// A clip saved again replaces or removes only the files its record says Tovu wrote, each while
// it is still that file: the user's own file under the clip's name (an editor's timeline
// exported beside it, their own video put there after Tovu's was moved away) stays byte for
// byte, and the clip takes a numbered name where it would have written over it. A record of an
// older Tovu's, which does not say which file it wrote, shows no file as Tovu's.
TEST_F(Clips, ASaveAgainReplacesOrRemovesOnlyTheFilesTovuWrote) {
  struct Case {
    const char* what;
    const char* users_extension;  // the user's file under the clip's name
    bool moved_away;              // Tovu's video moved elsewhere first
    bool old_record;              // the record as an older Tovu wrote it
    bool editor_files_again;      // the save again writes an editor file
    bool same_name;               // the clip is saved again under its name
  };
  const Case cases[] = {
      {"the user's timeline beside a clip saved without one", ".xml", false, false, false, true},
      {"the user's timeline, editor files on for the save again", ".xml", false, false, true,
       false},
      {"the user's own video where Tovu's was moved from", ".mp4", true, false, false, false},
      {"Tovu's video, recorded by an older Tovu", nullptr, false, true, false, false},
  };
  fs::path talk = fixture("talk.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out());
    fs::remove_all(work() / "clips");
    ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "1"}).status, 0);
    ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status,
              0);
    Json doc = read_clips(talk);
    const fs::path video = doc["clips"][0]["saved"]["path"].get<std::string>();
    if (c.old_record) {
      doc["clips"][0]["saved"].erase("written");
      write_clips(talk, doc);
    }
    const std::string tovus = tovu::testing::read_file(video);
    if (c.moved_away) fs::rename(video, root() / "kept.mp4");
    fs::path users = video;
    if (c.users_extension) {
      users.replace_extension(c.users_extension);
      tovu::testing::write_file(users, "the user's own file");
    }
    std::vector<std::string> again = {"save-clips", talk.string(), "--only", "1",
                                      "--project-folder"};
    if (c.editor_files_again) again.push_back("--editor-files");
    EngineRun run = run_engine(again);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path now = read_clips(talk)["clips"][0]["saved"]["path"].get<std::string>();
    EXPECT_TRUE(fs::exists(now));
    if (c.same_name) {
      EXPECT_EQ(now, video);
    } else {
      EXPECT_EQ(now.filename(), fs::path(video.stem().string() + " (2).mp4"));
    }
    if (c.users_extension)
      EXPECT_TRUE(tovu::testing::read_file(users) == "the user's own file")
          << "the user's file was replaced or removed";
    if (c.old_record) EXPECT_TRUE(tovu::testing::read_file(video) == tovus) << "Tovu's old video went";
    if (c.moved_away) EXPECT_TRUE(tovu::testing::read_file(root() / "kept.mp4") == tovus);
  }
}

// Whether the process `pid` waits for a lock on the file `path`, as the kernel lists it.
bool waits_for_lock(pid_t pid, const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::istringstream locks(tovu::testing::read_file("/proc/locks"));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, mode, who;
    words >> number >> arrow >> kind >> advisory >> mode >> who;
    if (arrow == "->" && who == std::to_string(pid) && line.find(inode) != std::string::npos)
      return true;
  }
  return false;
}

// A clip moved while it is saved (the app edits the clips file after the job began) is no
// longer the clip the job makes: what the job made under a name no record names goes again.
TEST_F(Clips, AClipMovedWhileItIsSavedLeavesNoFileNoRecordNames) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2"}).status, 0);
  const fs::path clips = out() / "talk" / "Clips";
  auto made = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(clips, ec))
      if (entry.path().filename().string().rfind(".tovu-", 0) != 0)
        names.push_back(entry.path().filename().string());
    return names;
  };
  // The clips file is held locked until the job waits for it, and the clip moved meanwhile.
  const fs::path lock_file = lock_path_for(clips_file(talk));
  std::string error;
  std::optional<FileLock> lock = FileLock::acquire(lock_file, error);
  ASSERT_TRUE(lock) << error;
  ChildSpec spec;
  spec.argv = {TOVU_STANDIN_EXE, "save-clips", talk.string(), "--only", "1", "--captions", "pop",
               "--editor-files", "--project-folder"};
  spec.stdout_mode = OutputMode::Null;
  spec.stderr_mode = OutputMode::Null;
  ChildProcess job = ChildProcess::start(spec);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!waits_for_lock(job.pid(), lock_file) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_TRUE(waits_for_lock(job.pid(), lock_file)) << "the job never asked for the clips file";
  Json doc = read_clips(talk);
  doc["clips"][0]["start_s"] = doc["clips"][0]["start_s"].get<double>() + 1;
  write_clips(talk, doc);
  lock.reset();
  auto status = job.wait_for(std::chrono::minutes(2));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(read_clips(talk)["clips"][0].contains("saved"));
  EXPECT_EQ(made(), std::vector<std::string>{}) << "a file no record names was left";
}

// A clip whose earlier file is gone (removed by hand) has no file under its name to replace: the
// name is claimed as a new one, so a file that comes under it while the clip is made (the
// user's, copied there) stays.
TEST_F(Clips, AFileThatCameUnderAGoneClipsNameMeanwhileStays) {
  fs::path talk = fixture("talk.mp4");
  ASSERT_EQ(run_engine({"clips", talk.string(), "--count", "2"}).status, 0);
  ASSERT_EQ(run_engine({"save-clips", talk.string(), "--only", "1", "--project-folder"}).status, 0);
  const fs::path name = read_clips(talk)["clips"][0]["saved"]["path"].get<std::string>();
  fs::remove(name);
  ChildSpec spec;
  spec.argv = {TOVU_STANDIN_EXE, "save-clips", talk.string(), "--only", "1", "--project-folder"};
  spec.stdout_mode = OutputMode::Null;
  spec.stderr_mode = OutputMode::Null;
  ChildProcess job = ChildProcess::start(spec);
  const std::string partial = ".tovu-partial-" + std::to_string(job.pid()) + "-";
  auto making = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(name.parent_path(), ec)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(partial, 0) == 0 && file.ends_with(name.filename().string())) return true;
    }
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!making() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(making()) << "the job never began the clip's file";
  tovu::testing::write_file(name, "the user's own video");
  auto status = job.wait_for(std::chrono::minutes(2));
  ASSERT_TRUE(status);
  EXPECT_TRUE(tovu::testing::read_file(name) == "the user's own video")
      << "the file that came under the name was replaced";
}

}  // namespace
}  // namespace tovu::standin::testing
