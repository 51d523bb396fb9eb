// The engine in an output folder shared with a group (mode 2775, the user's umask 002), with
// another account (uid 4242) in the group: what the engine makes stays the user's, and what it
// reads is the file it opened. The other account's moves run as that account (setpriv), some of
// them from stand-in ffmpeg and ffprobe programs right after the real tool, between the engine's
// check and its use.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "support/other_account.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

using tovu::testing::kOtherUser;
using tovu::testing::read_file;
using tovu::testing::tree_of;
using tovu::testing::write_file;

struct stat status_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The mean colour of the frame at 0.5 s, as "r,g,b" bytes.
std::string mean_colour(const fs::path& video) {
  auto run = tovu::testing::run_process({"ffmpeg", "-v", "error", "-ss", "0.5", "-i",
                                         video.string(), "-frames:v", "1", "-vf", "scale=1:1",
                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
  if (run.out.size() < 3) return "none";
  auto byte = [&](size_t i) { return std::to_string(static_cast<unsigned char>(run.out[i])); };
  return byte(0) + "," + byte(1) + "," + byte(2);
}

bool is_red(const fs::path& video) {
  std::string colour = mean_colour(video);
  int r = 0, g = 0, b = 0;
  return std::sscanf(colour.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && r > 180 && g < 80 && b < 80;
}

class SharedOutput : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another account (uid 4242)";
    ASSERT_EQ(::chmod(root().c_str(), 0755), 0);
    fs::create_directories(out());
    ASSERT_EQ(::chown(out().c_str(), 0, kOtherUser), 0);
    ASSERT_EQ(::chmod(out().c_str(), 02775), 0);
    old_umask_ = ::umask(002);
    fs::create_directories(root() / "private");
    ASSERT_EQ(::chmod((root() / "private").c_str(), 0700), 0);
    write_file(secret(), "secret");
    ASSERT_EQ(::chmod(secret().c_str(), 0600), 0);
    fs::create_directories(root() / "videos");
    fs::copy_file(fixture("talk.mp4"), talk());
    // A folder of the other account's, with a video of theirs.
    fs::create_directories(theirs());
    fs::copy_file(fixture("short.mp4"), theirs() / "theirs.mp4");
    tovu::testing::give_to_other_user(theirs());
    tools_ = root() / "tools";
    fs::create_directories(tools_);
  }
  void TearDown() override {
    if (old_umask_ != 0777) ::umask(old_umask_);
    EngineTest::TearDown();
  }

  fs::path secret() const { return root() / "private" / "secret"; }
  fs::path talk() const { return root() / "videos" / "talk.mp4"; }
  fs::path theirs() const { return root() / "theirs"; }

  // Runs the shell script as the other account, in its group; the exit status.
  int as_other(const std::string& script) {
    return tovu::testing::run_process({"setpriv", "--reuid=4242", "--regid=4242",
                                       "--clear-groups", "/bin/sh", "-c", script})
        .status;
  }

  // Stand-in ffmpeg and ffprobe: the real tool (its arguments noted in `calls`), then once
  // `<tool>.after` (run with the engine's process id) when that script is there and exits 0; it
  // exits 1 to wait for a later run.
  void stand_in_tools() {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
      auto real = tovu::find_in_path(tool);
      ASSERT_TRUE(real) << tool;
      fs::path after = tools_ / (std::string(tool) + ".after");
      tovu::testing::write_program(
          tools_ / tool, "echo \"$*\" >> '" + (tools_ / "calls").string() + "'\n\"" +
                             real->string() + "\" \"$@\"\nstatus=$?\nif [ -f '" +
                             after.string() + "' ] && sh '" + after.string() +
                             "' \"$PPID\"; then mv '" + after.string() + "' '" + after.string() +
                             ".done'; fi\nexit $status\n");
    }
    env_.set("TOVU_FFMPEG_DIR", tools_.string());
  }
  void after(const std::string& tool, const std::string& script) {
    write_file(tools_ / (tool + ".after"), script);
  }

  EngineRun process(const fs::path& video, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"process", video.string(), "--project-folder",
                                     "--duration", "6s", "--prefer", "auto", "--stills", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return run_engine(args);
  }

  // A red video of 20 s with sound, for a name swapped under the engine.
  fs::path red_video(const fs::path& where) {
    auto made = tovu::testing::run_process(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         "color=c=red:s=320x240:r=30:d=20", "-f", "lavfi", "-i", "sine=f=440:d=20", "-shortest",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
         where.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    return where;
  }

  fs::path tools_;
  mode_t old_umask_ = 0777;
};

// The other account acts in the project folder right after the cut is rendered: it puts its
// own video over the cut's partial file, and plants a link where the still's partial would be
// (its name as the engine used to form it) to a private file of the user's. The user's
// highlight and still are the engine's own files, the private file is untouched, and every
// folder made for the project is closed to the group whatever the umask and the setgid parent.
TEST_F(SharedOutput, RendersAreMadeAndRenamedOnlyInsideTheProjectFolderHeldOpen) {
  stand_in_tools();
  const fs::path project = out() / "talk";
  after("ffmpeg", "cut=$(ls -d '" + (project / "Highlight cut").string() +
                      "'/.tovu-partial-* 2>/dev/null | head -n 1)\n"
                      "[ -n \"$cut\" ] || exit 1\n"
                      "setpriv --reuid=4242 --regid=4242 --clear-groups /bin/sh -c '"
                      "cp \"" +
                      (theirs() / "theirs.mp4").string() + "\" \"$0.x\"; mv -f \"$0.x\" \"$0\"; " +
                      "mkdir -p \"" + (project / "Stills").string() + "\"; ln -s \"" +
                      secret().string() + "\" \"" + (project / "Stills").string() +
                      "/.tovu-partial-$1-talk_still1.jpg\"' \"$cut\" \"$1\"\nexit 0\n");
  EngineRun run = process(talk());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_TRUE(fs::exists(tools_ / "ffmpeg.after.done")) << "the other account never acted";

  EXPECT_TRUE(read_file(secret()) == "secret") << "the private file was written over";
  fs::path cut = query("SELECT cut_path FROM runs");
  EXPECT_EQ(cut, project / "Highlight cut" / "talk.mp4");
  struct stat cut_status = status_of(cut);
  EXPECT_TRUE(S_ISREG(cut_status.st_mode));
  EXPECT_EQ(cut_status.st_uid, 0u) << "the cut is the other account's video";
  EXPECT_FALSE(read_file(cut) == read_file(theirs() / "theirs.mp4"));
  fs::path still = query("SELECT output_path FROM stills WHERE output_path IS NOT NULL");
  struct stat still_status = status_of(still);
  EXPECT_TRUE(S_ISREG(still_status.st_mode)) << still << " is a link";
  EXPECT_EQ(still_status.st_uid, 0u);
  for (const fs::path& folder : {project, project / "Highlight cut", project / "Stills"}) {
    EXPECT_EQ(status_of(folder).st_mode & 022, 0u) << folder;
  }
}

// A folder already at the project's name that is not the user's own is not used: the next free
// name is taken, and the folder found there is left as it was. The user's own folder is reused,
// whatever mode it shows: what the engine does inside it goes through the folder held open and
// takes nothing of another account's.
TEST_F(SharedOutput, AProjectFolderThatIsNotTheUsersAloneIsPassedOver) {
  struct Case {
    const char* what;
    const char* plant;  // run as the other account, in the output folder
    bool users_own;
  };
  const Case cases[] = {
      {"the other account's folder", "mkdir -m 777 talk && mkdir -m 777 'talk/Highlight cut'",
       false},
      {"the other account's link to a private folder of the user's", "ln -s ../private talk",
       false},
      {"the user's folder, which the group may write", nullptr, true},
      {"the user's folder with a Stills folder the group may write", nullptr, true},
      {"the user's own folder", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out() / "talk");
    fs::remove_all(out() / "talk (2)");
    fs::remove_all(work());
    const fs::path folder = out() / "talk";
    if (c.plant) {
      ASSERT_EQ(as_other("cd '" + out().string() + "' && " + c.plant), 0);
    } else {
      fs::create_directories(folder / "Stills");
      ::chmod(folder.c_str(), 0755);
      ::chmod((folder / "Stills").c_str(), 0755);
      if (std::string(c.what).find("Stills") != std::string::npos) {
        ::chmod((folder / "Stills").c_str(), 02775);
      } else if (std::string(c.what).find("group") != std::string::npos) {
        ::chmod(folder.c_str(), 02775);
      }
    }
    const auto before = tree_of(folder);
    const auto private_before = tree_of(root() / "private");
    EngineRun run = process(talk());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    fs::path used = query("SELECT output_dir FROM runs");
    if (c.users_own) {
      EXPECT_EQ(used, folder);
      continue;
    }
    EXPECT_EQ(used, out() / "talk (2)");
    EXPECT_EQ(tree_of(folder), before);
    EXPECT_EQ(tree_of(root() / "private"), private_before);
    EXPECT_EQ(status_of(used).st_mode & 022, 0u);
  }
}

// The output folder in the places people keep it: the project folder is made once and used
// again by the next highlight of the same video, which gets a cut of its own, and by a still
// made again and a recut. A drive that
// shows every folder as everyone's (FAT or exFAT with umask=000, a share with dir_mode=0777)
// mounted below a folder of the user's alone is one no other account can get to: its folders,
// made by an earlier run, are used as they are.
// The places of AProjectFolderIsMadeOnceAndUsedAgain.
constexpr int kPlaces = 9;

class OrdinaryFolders : public EngineTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another group";
    ASSERT_EQ(::chmod(root().c_str(), 0755), 0);
  }
  // A folder made with the mode and group given, with every folder above it made as usual.
  fs::path folder(const fs::path& path, mode_t mode, gid_t group = 0) {
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), 0, group), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  EngineRun process(const std::string& project) {
    return run_engine({"process", fixture("talk.mp4").string(), "--project-folder", "--no-draft",
                       "--duration", "6s", "--prefer", "auto", "--stills", "1",
                       "--project-name", project});
  }
};

// Each place is a test of its own, so that the places run side by side.
TEST_P(OrdinaryFolders, AProjectFolderIsMadeOnceAndUsedAgain) {
  ASSERT_TRUE(tovu::private_group(0)) << "root's group is root's alone here";
  const std::string in_tmp = "tovu-test-" + std::to_string(::getpid());
  struct Case {
    const char* what;
    std::function<fs::path()> output;  // sets the case up; the output folder
    std::string project = "Trip";
    mode_t drive_mode = 0;  // folders of an earlier run on the drive, with this mode
  };
  const Case cases[] = {
      {"a 0755 home", [&] { return folder(home(), 0755) / "Videos" / "Tovu"; }},
      {"a 0775 home with the private group", [&] { return folder(home(), 0775) / "Videos" / "Tovu"; }},
      {"/tmp", [&] { return fs::path("/tmp"); }, in_tmp},
      {"~/Videos through a link to another disk",
       [&] {
         folder(home(), 0755);
         fs::create_directory_symlink(folder(root() / "disk2" / "Videos", 0755), home() / "Videos");
         return home() / "Videos" / "Tovu";
       }},
      {"a drive showing every folder as everyone's, below the user's 0700 folder",
       [&] { return folder(folder(root() / "media", 0700) / "stick", 0777); }, "Trip", 0777},
      {"a FAT stick mounted 0077", [&] { return folder(root() / "fat0077", 0700); }, "Trip", 0700},
      {"a FAT stick mounted 0022", [&] { return folder(root() / "fat0022", 0755); }, "Trip", 0755},
      {"an output folder shared with a group",
       [&] { return folder(root() / "shared", 02775, tovu::testing::kOtherUser); }},
      // A drive nobody else may enter, showing its folders as another owner's and open to all.
      {"a FUSE drive mounted for the user alone",
       [&] {
         fs::create_directories(root() / "fuse" / "drive");
         const std::string mount = "bindfs --no-allow-other -u 4242 -p 0777 '" +
                                   folder(root() / "disk3", 0755).string() + "' '" +
                                   (root() / "fuse" / "drive").string() + "' 2>/dev/null";
         return std::system(mount.c_str()) == 0 ? root() / "fuse" / "drive" : fs::path();
       }},
  };
  static_assert(std::size(cases) == kPlaces);
  {
    const Case& c = cases[GetParam()];
    SCOPED_TRACE(c.what);
    const fs::path output = c.output();
    if (output.empty()) GTEST_SKIP() << "no FUSE drive can be mounted here (bindfs)";
    struct Unmount {
      fs::path drive;
      ~Unmount() {
        if (!drive.empty()) std::system(("fusermount -u '" + drive.string() + "'").c_str());
      }
    } unmount{output.parent_path().filename() == "fuse" ? output : fs::path()};
    env_.set("TOVU_OUTPUT_DIR", output.string());
    const fs::path project = output / c.project;
    if (c.drive_mode) {
      for (const fs::path& made : {project, project / "Highlight cut", project / "Stills"})
        folder(made, c.drive_mode);
    }
    EngineRun first = process(c.project);
    ASSERT_EQ(first.status, 0) << first.out;
    EngineRun second = process(c.project);
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(query("SELECT group_concat(output_dir, '|') FROM runs"),
              project.string() + "|" + project.string());
    EXPECT_EQ(query("SELECT group_concat(cut_path, '|') FROM runs"),
              (project / "Highlight cut" / (c.project + ".mp4")).string() + "|" +
                  (project / "Highlight cut" / (c.project + " (2).mp4")).string());
    // What the first run made is made again where it is: a still swapped (the old one set
    // aside in "discarded") and the cut recut.
    const fs::path old_still =
        query("SELECT output_path FROM stills WHERE output_path IS NOT NULL ORDER BY id LIMIT 1");
    EngineRun restill = run_engine(
        {"restill", query("SELECT MIN(id) FROM stills WHERE output_path IS NOT NULL")});
    EXPECT_EQ(restill.status, 0) << restill.out;
    EXPECT_TRUE(fs::is_regular_file(old_still.parent_path() / "discarded" / old_still.filename()));
    EngineRun recut = run_engine({"recut", query("SELECT MIN(id) FROM runs")});
    EXPECT_EQ(recut.status, 0) << recut.out;
    if (c.project == in_tmp) fs::remove_all(project);
  }
}

INSTANTIATE_TEST_SUITE_P(EachPlace, OrdinaryFolders, ::testing::Range(0, kPlaces));

// A job that fails once it has made the project's folder (the render's tool fails the first
// time it runs after the folder is there) removes every folder it made, so a try again does
// not leave one more empty folder each time.
TEST_F(SharedOutput, AJobThatFailsRemovesTheFoldersItMade) {
  const fs::path flag = tools_ / "fail";
  for (const char* tool : {"ffmpeg", "ffprobe"}) {
    auto real = tovu::find_in_path(tool);
    ASSERT_TRUE(real) << tool;
    tovu::testing::write_program(
        tools_ / tool, std::string("[ -d '") + (out() / "talk").string() + "' ] && touch '" +
                           flag.string() + "' && exit 1\nexec \"" + real->string() +
                           "\" \"$@\"\n");
  }
  env_.set("TOVU_FFMPEG_DIR", tools_.string());
  const auto before = tree_of(out());
  for (int attempt = 0; attempt < 2; ++attempt) {
    EngineRun run = process(talk(), {"--no-draft"});
    EXPECT_EQ(run.status, 1) << run.out;
  }
  EXPECT_TRUE(fs::exists(flag)) << "the job never got as far as the project's folder";
  EXPECT_EQ(tree_of(out()), before);
}

// Where every folder at the project's name is one Tovu can't use, a few names are tried and the
// job fails with one sentence naming the output folder, leaving no folder behind.
TEST_F(SharedOutput, AfterAFewFoldersPassedOverTheJobFailsAndLeavesNothing) {
  ASSERT_EQ(as_other("cd '" + out().string() +
                     "' && for n in '' ' (2)' ' (3)' ' (4)' ' (5)' ' (6)' ' (7)' ' (8)' ' (9)' "
                     "' (10)'; do mkdir \"talk$n\"; done"),
            0);
  const auto before = tree_of(out());
  EngineRun run = process(talk(), {"--no-draft"});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress.back()["message"],
            "Tovu couldn't find a free name for the project folder in \u201C" + out().string() +
                "\u201D: \u201Ctalk\u201D to \u201Ctalk (10)\u201D there are folders it can't use "
                "as its own.");
  EXPECT_EQ(tree_of(out()), before);
}

// The output folder itself is reached by the walk: swapped by another account for a link to a
// private folder of the user's, in a folder that account can change, it is not written to.
TEST_F(SharedOutput, AnOutputFolderSwappedForAnotherAccountsLinkIsNotWrittenTo) {
  const fs::path shared = root() / "shared";
  fs::create_directories(shared / "out");
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  env_.set("TOVU_OUTPUT_DIR", (shared / "out").string());
  ASSERT_EQ(as_other("cd '" + shared.string() + "' && mv out out.away && ln -s '" +
                     (root() / "private").string() + "' out"),
            0);
  const auto private_before = tree_of(root() / "private");
  EngineRun run = process(talk(), {"--no-draft"});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.progress.empty());
  EXPECT_EQ(run.progress.back()["message"],
            "Another account on this computer can change a folder on the way to \u201C" +
                (shared / "out").string() + "\u201D, so Tovu won't write there.");
  EXPECT_EQ(tree_of(root() / "private"), private_before);
}

// A file that comes under the name a job claimed, while the job renders, is not replaced: the
// job fails and the file stays as it was.
TEST_F(SharedOutput, AFileThatCameUnderAClaimedNameIsNotReplaced) {
  stand_in_tools();
  const fs::path cuts = out() / "talk" / "Highlight cut";
  after("ffmpeg", "cd '" + cuts.string() + "' 2>/dev/null || exit 1\necho mine > talk.mp4\n");
  EngineRun run = process(talk(), {"--no-draft"});
  ASSERT_TRUE(fs::exists(tools_ / "ffmpeg.after.done"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(read_file(cuts / "talk.mp4") == "mine\n") << "the file was replaced";
  EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
}

// restill sets the old still aside only in a "discarded" folder of Tovu's own: the other
// account's link there (to a private folder holding a file of the same name) moves nothing
// over the user's private file. A run's folder the group may write (as an older Tovu left it)
// is still the user's own: restill and recut work there.
TEST_F(SharedOutput, RestillSetsTheOldStillAsideOnlyInsideTheUsersFolders) {
  struct Case {
    const char* what;
    bool stills_shared;  // the Stills folder made group-writable, as an older Tovu left it
  };
  for (const Case& c : {Case{"the folders as the engine made them", false},
                        Case{"a Stills folder the group may write", true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out() / "talk");
    fs::remove_all(work());
    ASSERT_EQ(process(talk(), {"--no-draft"}).status, 0);
    fs::path old_still = query("SELECT output_path FROM stills WHERE output_path IS NOT NULL");
    const fs::path stills = old_still.parent_path();
    const fs::path cuts = stills.parent_path() / "Highlight cut";
    if (c.stills_shared) {
      ASSERT_EQ(::chmod(stills.c_str(), 02775), 0);
      ASSERT_EQ(::chmod(cuts.c_str(), 02775), 0);
    }
    write_file(root() / "private" / old_still.filename(), "mine");
    as_other("ln -s '" + (root() / "private").string() + "' '" + (stills / "discarded").string() +
             "'");
    std::string id = query("SELECT id FROM stills WHERE output_path IS NOT NULL");
    EngineRun restill = run_engine({"restill", id});
    EXPECT_EQ(read_file(root() / "private" / old_still.filename()), "mine");
    EXPECT_EQ(read_file(secret()), "secret");
    if (!c.stills_shared) {
      EXPECT_EQ(restill.status, 0) << restill.out;
      EXPECT_TRUE(fs::is_regular_file(stills / "discarded" / old_still.filename()));
      EXPECT_FALSE(fs::is_symlink(stills / "discarded"));
      continue;
    }
    // The run's folders are the user's own, whatever mode they show: the still is made, and the
    // old one, with no "discarded" of the user's beside it, stays where it is.
    EXPECT_EQ(restill.status, 0) << restill.out;
    EXPECT_TRUE(fs::is_regular_file(old_still));
    EXPECT_TRUE(fs::is_symlink(stills / "discarded"));
    EngineRun recut = run_engine({"recut", "1"});
    EXPECT_EQ(recut.status, 0) << recut.out;
    EXPECT_EQ(status_of(cuts / "talk.mp4").st_uid, 0u);
  }
}

// The clean-up of old partial files at each job never goes through a link in the output folder,
// nor into another account's folder.
TEST_F(SharedOutput, TheStalePartialSweepStaysInTheUsersOwnFolders) {
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  struct Case {
    const char* what;
    const char* plant;  // run as the other account, in the output folder
    fs::path partial;   // an old partial file that must stay
  };
  fs::create_directories(root() / "private" / "Highlight cut");
  const Case cases[] = {
      {"a link to a private folder of the user's", "ln -s ../private trip",
       root() / "private" / "Highlight cut" / ".tovu-partial-1-old.mp4"},
      {"the other account's project folder",
       "mkdir -p 'theirs/Highlight cut' && echo x > 'theirs/Highlight cut/.tovu-partial-1-old.mp4'"
       " && touch -d '2 hours ago' 'theirs/Highlight cut/.tovu-partial-1-old.mp4'",
       out() / "theirs" / "Highlight cut" / ".tovu-partial-1-old.mp4"},
      {"a link as From links", "ln -s '../private/Highlight cut' 'From links'",
       root() / "private" / "Highlight cut" / ".tovu-partial-1-old.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"trip", "theirs", "From links"}) fs::remove_all(out() / name);
    write_file(root() / "private" / "Highlight cut" / ".tovu-partial-1-old.mp4", "x");
    fs::last_write_time(root() / "private" / "Highlight cut" / ".tovu-partial-1-old.mp4",
                        two_hours_ago);
    ASSERT_EQ(as_other("cd '" + out().string() + "' && " + c.plant), 0);
    ASSERT_EQ(run_engine({"share"}).status, 0);
    EXPECT_TRUE(fs::exists(c.partial));
  }
}

// A source in a folder another account can change (a shared inbox) is not read through a link
// put there; a link of the user's own in their own folder leads to its video as before.
TEST_F(SharedOutput, ASourceIsNotReadThroughALinkAnotherAccountCouldHavePut) {
  fs::path inbox = root() / "inbox";
  fs::create_directories(inbox);
  ASSERT_EQ(::chown(inbox.c_str(), 0, kOtherUser), 0);
  ASSERT_EQ(::chmod(inbox.c_str(), 02775), 0);
  fs::copy_file(talk(), root() / "private" / "mine.mp4");
  ASSERT_EQ(as_other("ln -s '" + (root() / "private" / "mine.mp4").string() + "' '" +
                     (inbox / "video.mp4").string() + "'"),
            0);
  EngineRun refused = process(inbox / "video.mp4", {"--no-draft"});
  EXPECT_EQ(refused.status, 1);
  ASSERT_FALSE(refused.progress.empty());
  EXPECT_EQ(refused.progress.back()["message"],
            "Another account on this computer can change a folder on the way to \u201C" +
                (inbox / "video.mp4").string() + "\u201D, so Tovu won't use it.");
  EXPECT_FALSE(fs::exists(work() / "tovu.db") && count("SELECT COUNT(*) FROM runs") != 0);

  fs::create_symlink(root() / "private" / "mine.mp4", root() / "videos" / "link.mp4");
  EngineRun own = process(root() / "videos" / "link.mp4", {"--no-draft"});
  ASSERT_EQ(own.status, 0) << own.out << own.err;
  EXPECT_EQ(query("SELECT source_file FROM runs"), (root() / "videos" / "link.mp4").string());
}

// A logo is read as the source is: opened once, never through a link another account could
// have put in its folder; the user's own logo is drawn from the file opened.
TEST_F(SharedOutput, ALogoIsOpenedOnceAndNotThroughAnotherAccountsLink) {
  stand_in_tools();
  fs::path inbox = root() / "inbox";
  fs::create_directories(inbox);
  ASSERT_EQ(::chown(inbox.c_str(), 0, kOtherUser), 0);
  ASSERT_EQ(::chmod(inbox.c_str(), 02775), 0);
  const fs::path mine = root() / "private" / "logo.png";
  auto made = tovu::testing::run_process({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "color=c=red:s=64x32", "-frames:v", "1", mine.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(as_other("ln -s '" + mine.string() + "' '" + (inbox / "logo.png").string() + "'"), 0);
  struct Case {
    fs::path logo;
    bool drawn;
  };
  for (const Case& c : {Case{inbox / "logo.png", false}, Case{mine, true}}) {
    SCOPED_TRACE(c.logo.string());
    fs::remove(tools_ / "calls");
    EngineRun run = process(talk(), {"--no-draft", "--logo", c.logo.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string calls = read_file(tools_ / "calls");
    EXPECT_EQ(calls.find(c.logo.string()), std::string::npos) << "ffmpeg read the logo by name";
    EXPECT_EQ(calls.find("_pipe -i /proc/") != std::string::npos, c.drawn);
  }
}

// The name of the source swapped for another video right after the engine's ffprobe: the hash
// recorded is that of the file probed, and the highlight (made now, or again by recut) shows
// it, not the video put under its name.
class SourceSwap : public SharedOutput {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(root() / "videos");
    fs::copy_file(fixture("talk.mp4"), talk());
    tools_ = root() / "tools";
    fs::create_directories(tools_);
    red_video(root() / "videos" / ".red.mp4");
  }
  void swap_after_probe() {
    after("ffprobe", "mv -f '" + (root() / "videos" / ".red.mp4").string() + "' '" +
                         talk().string() + "'\n");
  }
};

TEST_F(SourceSwap, TheHashAndTheHighlightAreOfTheFileProbed) {
  std::error_code ec;
  auto opened = tovu::open_regular_file(talk(), ec);
  ASSERT_TRUE(opened);
  const std::string talk_hash = tovu::hash_video_file(*opened);
  stand_in_tools();
  swap_after_probe();
  EngineRun run = process(talk(), {"--no-draft"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_TRUE(fs::exists(tools_ / "ffprobe.after.done"));
  EXPECT_EQ(query("SELECT file_hash FROM runs"), talk_hash);
  EXPECT_FALSE(is_red(query("SELECT cut_path FROM runs"))) << "the highlight shows the other video";
}

TEST_F(SourceSwap, RecutRendersTheFileItProbed) {
  ASSERT_EQ(process(talk(), {"--no-draft"}).status, 0);
  fs::path cut = query("SELECT cut_path FROM runs");
  ASSERT_FALSE(is_red(cut));
  stand_in_tools();
  swap_after_probe();
  EngineRun run = run_engine({"recut", "1"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_TRUE(fs::exists(tools_ / "ffprobe.after.done"));
  EXPECT_FALSE(is_red(cut)) << "the highlight shows the other video";
}

// A run made in an output folder of before, reached through a link of the user's own, is made
// again and given a fresh still there once the output folder has moved elsewhere.
class OutputOfBefore : public EngineTest {};

TEST_F(OutputOfBefore, RecutAndRestillStillWriteInTheRunsOwnFolder) {
  fs::create_directories(out());
  fs::create_symlink(out(), root() / "videos-link");
  env_.set("TOVU_OUTPUT_DIR", (root() / "videos-link").string());
  ASSERT_EQ(run_engine({"process", fixture("talk.mp4").string(), "--project-folder", "--no-draft",
                        "--duration", "6s", "--prefer", "auto", "--stills", "1"})
                .status,
            0);
  fs::path cut = query("SELECT cut_path FROM runs");
  ASSERT_EQ(cut, root() / "videos-link" / "talk" / "Highlight cut" / "talk.mp4");
  env_.set("TOVU_OUTPUT_DIR", (root() / "elsewhere").string());
  auto before = fs::last_write_time(cut);
  EngineRun recut = run_engine({"recut", "1"});
  ASSERT_EQ(recut.status, 0) << recut.out;
  EXPECT_NE(fs::last_write_time(cut), before);
  EngineRun restill =
      run_engine({"restill", query("SELECT id FROM stills WHERE output_path IS NOT NULL")});
  ASSERT_EQ(restill.status, 0) << restill.out;
  EXPECT_TRUE(fs::is_regular_file(out() / "talk" / "Stills" / "discarded" / "talk_still1.jpg"));
}

}  // namespace
}  // namespace tovu::standin::testing
