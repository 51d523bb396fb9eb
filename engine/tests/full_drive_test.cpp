// Every make that writes a file the user keeps or plays, on a drive with little room left: it
// fails with the drive's sentence, what was there stays byte for byte and nothing half-made is
// left. And a render whose tool says its write failed, or leaves a file cut short, and exits 0
// all the same, replaces nothing.
#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>

#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"
#include "support/fuse_mount.hpp"
#include "support/processes.hpp"

namespace tovu::standin::testing {
namespace {

using tovu::testing::SmallDrive;

constexpr const char* kFull = "the drive it is saved on is full. Make room there and try again.";

// Every entry below the folder: a file's size and digest (a folder is "<folder>"), links not
// followed, the room's filler left out.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
  std::map<std::string, std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).string();
    if (name == "filler-room") continue;
    if (it->is_directory()) {
      found[name] = "<folder>";
      continue;
    }
    const std::string bytes = tovu::testing::read_file(it->path());
    Blake2b16 digest;
    digest.update(bytes);
    found[name] = std::to_string(bytes.size()) + " " + digest.hex_digest();
  }
  return found;
}

// The regular files below the folder, each as its file (device and inode) and size.
std::map<std::string, std::pair<std::string, uint64_t>> files_below(const fs::path& folder) {
  std::map<std::string, std::pair<std::string, uint64_t>> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found[it->path().string()] = {std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino),
                                  static_cast<uint64_t>(st.st_size)};
  }
  return found;
}

// The bytes of the files written since `before`: files that were not there under any name
// (a file put in place of another under its name counts; one only moved does not).
uint64_t bytes_written(const std::map<std::string, std::pair<std::string, uint64_t>>& before,
                       const fs::path& folder) {
  std::set<std::string> were;
  for (const auto& [name, file] : before) were.insert(file.first);
  uint64_t total = 0;
  for (const auto& [name, file] : files_below(folder))
    if (!were.contains(file.first)) total += file.second;
  return total;
}

std::string first_output_still(const fs::path& work) {
  sql::Database db((work / "tovu.db").string(), SQLITE_OPEN_READONLY);
  auto st = db.prepare("SELECT id FROM stills WHERE output_path IS NOT NULL ORDER BY id LIMIT 1");
  return st.step() ? st.text(0) : "";
}

struct Make {
  const char* name;
  // Runs that lay out what is there before the make, on a drive with room.
  std::vector<std::vector<std::string>> before;
  std::function<std::vector<std::string>(const fs::path& work)> make;
  const char* said;            // how the sentence starts
  bool work_drive = false;     // the drive is the work folder's previews, not the output folder
};

std::vector<std::string> highlight(std::vector<std::string> paths, const char* stills,
                                   std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"process"};
  args.insert(args.end(), paths.begin(), paths.end());
  for (const char* word : {"--project-folder", "--no-draft", "--duration", "6s", "--prefer",
                           "auto", "--stills", stills})
    args.push_back(word);
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<Make> makes() {
  const std::string talk = fixture("talk.mp4").string();
  const std::string brief = fixture("short.mp4").string();
  auto fixed = [](std::vector<std::string> args) { return [args](const fs::path&) { return args; }; };
  return {
      {"a first highlight without stills", {}, fixed(highlight({talk}, "0")),
       "Tovu couldn't make \u201Ctalk.mp4\u201D: "},
      {"a reel's highlight", {}, fixed(highlight({talk, brief}, "0")),
       "Tovu couldn't make \u201Ctalk +1.mp4\u201D: "},
      {"a highlight's stills", {}, fixed(highlight({talk}, "3", {"--no-cut"})),
       "Tovu couldn't make \u201Ctalk_still"},
      {"a recut with a new look", {highlight({talk}, "0")},
       fixed({"recut", "1", "--look", R"({"overlay":{"bar":true}})"}),
       "Tovu couldn't make \u201Ctalk.mp4\u201D: "},
      {"a still's swap", {highlight({talk}, "2")},
       [](const fs::path& work) {
         return std::vector<std::string>{"restill", first_output_still(work)};
       },
       "Tovu couldn't make \u201Ctalk_still3.jpg\u201D: "},
      {"saved clips", {{"clips", talk, "--count", "1"}},
       fixed({"save-clips", talk, "--only", "1", "--project-folder"}),
       "Tovu couldn't make \u201Ctalk "},
      {"a clip saved again under its name",
       {{"clips", talk, "--count", "1"},
        {"save-clips", talk, "--only", "1", "--project-folder", "--captions", "pop",
         "--editor-files"}},
       fixed({"save-clips", talk, "--only", "1", "--project-folder", "--captions", "pop",
              "--editor-files"}),
       "Tovu couldn't make \u201Ctalk "},
      {"the preview the page plays", {}, fixed({"prepare", talk}), "Tovu couldn't make the ",
       true},
  };
}

class FullDrive : public EngineTest, public ::testing::WithParamInterface<size_t> {
 protected:
  // The make on a drive of its own (the output folder, or the work folder's previews) with a
  // work folder of its own; the drive's room once `before` ran: all it has, or `room` bytes.
  struct Case {
    fs::path work, drive;
    std::unique_ptr<SmallDrive> mounted;
  };
  Case lay_out(const Make& make, const std::string& name) {
    Case c;
    c.work = root() / ("work-" + name);
    fs::create_directories(c.work);
    env_.set("TOVU_WORK_DIR", c.work.string());
    c.drive = make.work_drive ? c.work / "media" : root() / ("drive-" + name);
    std::string why;
    c.mounted = SmallDrive::mount(c.drive, "size=24m", why);
    EXPECT_TRUE(c.mounted) << why;
    // The output folder the user chose is there: what the make leaves is what it made.
    if (!make.work_drive) {
      fs::create_directories(c.drive / "Tovu");
      env_.set("TOVU_OUTPUT_DIR", (c.drive / "Tovu").string());
    }
    for (const auto& args : make.before) {
      EngineRun run = run_engine(args);
      EXPECT_EQ(run.status, 0) << run.err;
    }
    return c;
  }
};

TEST_P(FullDrive, AMakeOnADriveWithLittleRoomSaysSoAndKeepsWhatWasThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount small drives";
  const Make make = makes()[GetParam()];
  // What the make writes, on a drive with room.
  uint64_t needed = 0;
  {
    Case roomy = lay_out(make, "roomy");
    ASSERT_TRUE(roomy.mounted);
    const auto before = files_below(roomy.drive);
    EngineRun run = run_engine(make.make(roomy.work));
    ASSERT_EQ(run.status, 0) << run.err;
    needed = bytes_written(before, roomy.drive);
    ASSERT_GT(needed, 12u << 10);
  }
  for (uint64_t room : {uint64_t{4} << 10, needed / 2, needed - (8 << 10)}) {
    const std::string name = std::to_string(room);
    SCOPED_TRACE(std::string(make.name) + ", " + name + " bytes of room for " +
                 std::to_string(needed));
    Case c = lay_out(make, name);
    ASSERT_TRUE(c.mounted);
    const auto there = contents_of(c.drive);
    ASSERT_EQ(c.mounted->leave_room(room), "");
    EngineRun run = run_engine(make.make(c.work));
    EXPECT_NE(run.status, 0);
    ASSERT_FALSE(run.progress.empty()) << run.err;
    const std::string said = run.progress.back().value("message", "");
    EXPECT_EQ(said.rfind(make.said, 0), 0u) << said;
    const std::string drive_said =
        make.work_drive ? ": the drive Tovu's work folder \u201C" + c.work.string() +
                              "\u201D is on is full. Make room there and try again."
                        : std::string(kFull);
    EXPECT_TRUE(said.ends_with(drive_said)) << said;
    const auto now = contents_of(c.drive);
    if (!make.work_drive) {
      EXPECT_EQ(now, there);
      continue;
    }
    // The preview is made again from nothing: what is left is whole, and no preview is half there.
    for (const auto& [entry, bytes] : now) {
      const std::string file = fs::path(entry).filename().string();
      EXPECT_FALSE(file.starts_with(".tovu-partial-") || file.starts_with("proxy")) << entry;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMake, FullDrive, ::testing::Range<size_t>(0, makes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = makes()[info.param].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// ffmpeg can say a write of the cut failed, or leave it cut short, and still exit 0 (as it does
// on a full drive at the trailer): the recut fails, the cut that was there stays byte for byte
// and nothing half-made is left beside it.
TEST_F(FullDrive, ARenderTheToolCouldNotFinishReplacesNothingWhateverItsExitStatus) {
  ASSERT_EQ(run_engine(highlight({fixture("talk.mp4").string()}, "0")).status, 0);
  const fs::path cut = query("SELECT cut_path FROM runs WHERE id = 1");
  const auto there = contents_of(cut.parent_path());
  const std::string real = tovu::find_in_path("ffmpeg")->string();
  struct Case {
    const char* name;
    const char* after;  // what the stand-in does once the real tool made the cut
    std::string said;
  } cases[] = {
      {"says the trailer failed, file cut short",
       "truncate -s 48 \"$out\"; echo \"[mp4 @ 0x55c4ce25b1c0] Error writing trailer of $out: No "
       "space left on device\" >&2",
       std::string("Tovu couldn't make \u201Ctalk.mp4\u201D: ") + kFull},
      {"says closing failed, file whole",
       "echo \"Error closing file $out: No space left on device\" >&2",
       std::string("Tovu couldn't make \u201Ctalk.mp4\u201D: ") + kFull},
      {"says nothing, file cut short", "truncate -s 4096 \"$out\"",
       "Tovu couldn't render the cut."},
  };
  const fs::path tools = root() / "tools";
  fs::create_directories(tools);
  env_.set("TOVU_FFMPEG_DIR", tools.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tovu::testing::write_program(
        tools / "ffmpeg", "'" + real + "' \"$@\" || exit $?\n" +
                              "case \"$*\" in *faststart*) ;; *) exit 0 ;; esac\n" +
                              "for out; do :; done\n" + c.after + "\nexit 0\n");
    EngineRun run = run_engine({"recut", "1", "--look", R"({"overlay":{"bar":true}})"});
    EXPECT_NE(run.status, 0);
    ASSERT_FALSE(run.progress.empty()) << run.err;
    EXPECT_EQ(run.progress.back()["message"], c.said);
    EXPECT_EQ(contents_of(cut.parent_path()), there);
  }
}

// A job whose work folder's drive takes no more (its database, its scratch files, the frames it
// looks through) names that drive, not a database to close other copies of or a video it
// couldn't look through.
TEST_F(FullDrive, AJobTheWorkFolderDriveRefusesNamesTheDrive) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount small drives";
  const std::string talk = fixture("talk.mp4").string();
  const auto full = [](const SmallDrive& drive) { return drive.leave_room(4 << 10); };
  const auto read_only = [](const SmallDrive& drive) { return drive.make_read_only(); };
  struct Case {
    const char* name;
    bool laid_out;  // a first run made the database and the caches while there was room
    std::function<std::string(const SmallDrive&)> refuse;
    const char* said;
    std::string what = "Tovu couldn't save its working files";
    bool tool_ends_well = false;  // ffmpeg keeps its failure to itself and exits 0
  } cases[] = {
      {"full before the database is made", false, full, "is full. Make room there and try again."},
      {"full", true, full, "is full. Make room there and try again.",
       "Tovu couldn't look through talk"},
      {"full, the tool ending well with the frames cut short", true, full,
       "is full. Make room there and try again.", "Tovu couldn't look through talk", true},
      {"read-only", true, read_only, "can only be read."},
  };
  const fs::path tools = root() / "tools";
  fs::create_directories(tools);
  tovu::testing::write_program(tools / "ffmpeg", "'" + tovu::find_in_path("ffmpeg")->string() +
                                                     "' \"$@\" 2>/dev/null\nexit 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_.unset("TOVU_FFMPEG_DIR");
    const fs::path work = root() / ("work-drive-" + std::to_string(&c - cases));
    std::string why;
    auto drive = SmallDrive::mount(work, "size=24m", why);
    ASSERT_TRUE(drive) << why;
    env_.set("TOVU_WORK_DIR", work.string());
    env_.set("TOVU_OUTPUT_DIR", (root() / "out").string());
    if (c.laid_out) ASSERT_EQ(run_engine(highlight({talk}, "0")).status, 0);
    // The analysis the first run kept stays as it was.
    const fs::path kept = work / "cache" / "premade" / hash_video_file(talk) / "analysis.json";
    const std::string kept_before = c.laid_out ? tovu::testing::read_file(kept) : "";
    ASSERT_EQ(c.refuse(*drive), "");
    if (c.tool_ends_well) env_.set("TOVU_FFMPEG_DIR", tools.string());
    EngineRun run = run_engine(highlight({talk}, "0"));
    if (c.laid_out) {
      EXPECT_TRUE(tovu::testing::read_file(kept) == kept_before) << "analysis changed";
    }
    EXPECT_NE(run.status, 0);
    ASSERT_FALSE(run.progress.empty()) << run.err;
    EXPECT_EQ(run.progress.back().value("message", ""),
              c.what + ": the drive Tovu's work folder \u201C" + work.string() + "\u201D is on " +
                  c.said);
  }
}

}  // namespace
}  // namespace tovu::standin::testing
