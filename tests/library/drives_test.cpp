// Every operation on a project, through the real dispatcher and the stand-in engine, on each
// drive and folder people keep their output in: each works, or is refused with one sentence that
// is true there, and deleting the project leaves nothing behind. Each set-up and group of steps
// is a test of its own, each from a project with its highlight, so they run side by side and none
// runs long on a busy machine.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "../update/signing.hpp"
#include "app/commands.hpp"
#include "app/startup.hpp"
#include "command/command.hpp"
#include "folders/app_db.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/sqlite.hpp"
#include "library/stored_paths.hpp"
#include "mcp/claude_link.hpp"
#include "naming/folder_name.hpp"
#include "settings/output_dir.hpp"
#include "settings/settings_file.hpp"
#include "shell/local_files.hpp"
#include "social/posting.hpp"
#include "support/engine_fixture.hpp"
#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"
#include "support/quiet_desktop.hpp"
#include "support/video_fixtures.hpp"
#include "update/minisign.hpp"
#include "update/updater.hpp"

namespace tovu::testing {
namespace {

constexpr const char* kWorks = "works";
// Where the drive shows another owner than the user, the desktop's Trash can't reach it.
constexpr const char* kNoTrash = "What it made on a drive without a Trash was left where it is.";
// Where every account may write, the installed program is left alone.
constexpr const char* kDriveAwayNote =
    "The name is saved; the folder keeps its old name while its drive isn't there.";
constexpr const char* kOthersInstall =
    "Another account on this computer can change the folder Tovu is installed in, so Tovu won't "
    "update itself there.";

class Drives;

// One set-up: it makes the output folder (none, with `why`, where it cannot be had here), and
// the operations it refuses with their sentence; every other one works.
struct DriveSetUp {
  const char* name;
  std::function<fs::path(Drives&, std::string& why)> output;
  std::map<std::string, std::string> refused;
  // A stick mounted by an ordinary account ("exfat", "fat"): the test runs again as it.
  const char* by_ordinary_user = nullptr;
  // The output folder is the default one (no setting, no TOVU_OUTPUT_DIR): `output` gives the
  // folder the app takes by itself.
  bool default_output = false;
};

class Drives : public EngineTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
 public:
  fs::path root() const { return EngineTest::root(); }
  fs::path home() const { return EngineTest::home(); }
  // A folder made with the mode, owner and group given, every folder above made as usual.
  fs::path folder(const fs::path& path, mode_t mode, uid_t owner = 0, gid_t group = 0) {
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  fs::path mounted(std::unique_ptr<FuseMount> mount, const fs::path& at) {
    if (!mount) return {};
    mount_ = std::move(mount);
    return at;
  }

  std::unique_ptr<FuseMount> mount_;
  // A disk the output folder is reached on through the user's link (a bindfs of `disk_from_` at
  // `disk_at_`): the drive away unmounts it, so the link dangles, and mounts it again.
  fs::path disk_from_, disk_at_;
  mode_t umask_ = 0777;
  std::shared_ptr<shell::WindowGrants> grants_;

  // The groups of steps, each run from the video's project with its highlight (but the one
  // beside it), in the output folder of the set-up.
  void made();
  void cut_names();
  void project_names();
  void beside_the_project();
  void a_deleted_projects_name();
  void the_drive_away();
  void the_users_own_files();
  void the_output_folder_changed();
  void two_videos_of_one_name();

 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (::geteuid() != 0 && !std::getenv(kAsOrdinaryUser))
      GTEST_SKIP() << "needs root, to mount drives and act as another account";
    if (!fs::exists(fs::path(TOVU_STANDIN_DIR) / "bin" / "tovu")) GTEST_SKIP() << "no stand-in";
    ASSERT_EQ(::chmod(root().c_str(), 0755), 0);
    fs::remove(engine());
    env_.set("UV_PROJECT_ENVIRONMENT", TOVU_STANDIN_DIR);
    env_.set("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");  // mkfs.exfat, losetup
    register_all_commands(app_.dispatcher);
    app_.desktop = std::make_shared<QuietDesktop>();
    grants_ = std::make_shared<shell::WindowGrants>();
    app_.grants = grants_;
  }
  void TearDown() override {
    if (umask_ != 0777) ::umask(umask_);
    mount_.reset();
    EngineTest::TearDown();
  }

  // "works", or the sentence the operation was refused with.
  std::string outcome(const std::string& name, const Json& args, Json* answer = nullptr) {
    CallContext context{app_, sink_, nullptr, name};
    Answer a = run_command(*app_.dispatcher.find(name), context, args);
    if (!a.ok) return a.error;
    if (answer) *answer = a.reply.json;
    const Json& reply = a.reply.json;
    if (reply.is_object() && reply.contains("ok") && reply["ok"] == false)
      return reply.value("detail", Json("failed")).is_string() ? reply["detail"].get<std::string>()
                                                               : reply.dump();
    return kWorks;
  }
  std::string text(const std::string& query, const std::string& bound) {
    sql::Database db(app_db_path().string(), SQLITE_OPEN_READONLY);
    auto st = db.prepare(query);
    st.bind(1, bound);
    return st.step() ? st.text(0) : "";
  }
  // "works" when `seen` holds, else what was found instead.
  static std::string works_if(bool seen, const std::string& instead) {
    return seen ? kWorks : instead;
  }

  // Checks what `operation` gave against what the set-up refuses, and notes it for the table.
  void expect(const std::string& operation, const std::string& result) {
    got_[operation] = result;
    auto refused = set_up_->refused.find(operation);
    EXPECT_EQ(result, refused == set_up_->refused.end() ? kWorks : refused->second) << operation;
  }
  // The video's project with its highlight, its folder in the output folder.
  void make_project();
  // Its clips saved, in its folder.
  void save_clips();
  // Where the clips file records the video's saved clip; empty when none is saved.
  fs::path saved_clip(const std::string& hash) {
    const Json list = Json::parse(read_file(work() / "clips" / (hash + ".json")));
    for (const Json& clip : list["clips"])
      if (clip.contains("saved") && clip["saved"].is_object())
        return clip["saved"]["path"].get<std::string>();
    return {};
  }
  // A video of three seconds, told from others by its picture's size.
  void recording(const fs::path& video, const std::string& size) {
    fs::create_directories(video.parent_path());
    make_media(video, {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10:duration=3", "-f",
                       "lavfi", "-i", "sine=duration=3", "-shortest", "-pix_fmt", "yuv420p"});
  }
  // The video's project: its clips file made, its hash answered (empty when it failed).
  std::string find_clips(const fs::path& video) {
    std::set<std::string> before;
    std::error_code none_yet;
    for (fs::directory_iterator it(work() / "clips", none_yet), end; !none_yet && it != end;
         it.increment(none_yet))
      before.insert(it->path().stem().string());
    if (outcome("find_clips", {{"paths", {video.string()}}, {"ask", nullptr}}) != kWorks) return "";
    for (const auto& entry : fs::directory_iterator(work() / "clips"))
      if (entry.path().extension() == ".json" && !before.count(entry.path().stem().string()))
        return entry.path().stem().string();
    return "";
  }
  std::string save_clip(const fs::path& video, const std::string& hash) {
    return outcome("save_clips", {{"paths", {video.string()}},
                                  {"ranks", {1}},
                                  {"format", nullptr},
                                  {"captions", "none"},
                                  {"fileHash", hash},
                                  {"kit", nullptr}});
  }
  // Where the set-up picks another output folder, it does so now: what was made stays.
  void output_changed();
  // The set-up's own output folder chosen again: set, or the default one.
  void output_back() {
    if (set_up_->default_output) env_.unset("TOVU_OUTPUT_DIR");
    else env_.set("TOVU_OUTPUT_DIR", output_.string());
  }
  // The project deleted to the Trash, and nothing of Tovu's left behind.
  void delete_and_check_nothing_left();
  fs::path cut_path() {
    return fs::path(text("SELECT cut_path FROM runs WHERE file_hash = ?1", hash_));
  }
  fs::path newest_folder() {
    return fs::path(
        text("SELECT output_dir FROM runs WHERE file_hash = ?1 ORDER BY id DESC", hash_));
  }
  std::string run(const fs::path& video, const std::string& hash, int stills = 1) {
    return outcome("run_pipeline", {{"paths", {video.string()}}, {"duration", "3s"},
                                    {"preset", "action"}, {"stills", stills}, {"useApi", false},
                                    {"fast", true}, {"fileHash", hash}});
  }

  const DriveSetUp* set_up_ = nullptr;
  fs::path output_, video_, project_, now_;  // `now_`: the project's folder as the steps move it
  std::string hash_, run_id_;
  std::map<std::string, std::string> got_;
};

// The page's URL path of a local file, each character that is not plain percent-encoded.
std::string local_url(const fs::path& file) {
  std::string url(shell::kLocalPrefix.substr(0, shell::kLocalPrefix.size() - 1));
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
      url += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// Installs a package signed with the tests' key into `install`, as the updater does once the
// package is downloaded and its signature checked.
std::string update_into(const fs::path& install, const fs::path& scratch) {
  fs::create_directories(scratch / "tree");
  EXPECT_FALSE(write_file_atomically(scratch / "tree" / "tovu-desktop", "#!/bin/sh\necho 0.3.9\n"));
  fs::permissions(scratch / "tree" / "tovu-desktop", fs::perms::owner_all);
  EXPECT_FALSE(write_file_atomically(scratch / "tree" / "notes.txt", "new"));
  const fs::path package = scratch / "package.tar.gz";
  auto made = run_process({"tar", "--create", "--gzip", "--file", package.string(), "--directory",
                           (scratch / "tree").string(), "tovu-desktop", "notes.txt"});
  if (made.status != 0) return "tar failed: " + made.err;
  const std::string signature = minisign_sign(package, "update");
  const std::string archive = read_file_text(package).value();
  const MinisignKey key =
      read_minisign_key(read_file_text(test_update_key("update.pub")).value()).value();
  if (auto bad = check_minisign(archive, signature, key)) return *bad;
  try {
    install_update(archive, install, "tovu-desktop", [](const fs::path&) { return true; });
  } catch (const UpdateError& error) {
    return error.what();
  }
  return read_file_text(install / "notes.txt") == "new" ? kWorks : "the old files stayed";
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Whether its folder lists it under exactly its name: on a drive that folds case, "TRIP"
// reaches a file listed as "trip" too.
bool listed(const fs::path& path) {
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == path.filename()) return true;
  return false;
}

const DriveSetUp kSetUps[] = {
    {"a home 0700",
     [](Drives& t, std::string&) { return t.folder(t.home(), 0700) / "Videos" / "Tovu"; }},
    {"a home 0755",
     [](Drives& t, std::string&) { return t.folder(t.home(), 0755) / "Videos" / "Tovu"; }},
    // The output folder is changed in Settings after the highlight: the older project is still
    // reached through the user's link.
    {"~/Videos a link to another disk, the output folder changed afterwards",
     [](Drives& t, std::string&) {
       t.folder(t.home(), 0755);
       fs::create_directory_symlink(t.folder(t.root() / "disk2" / "Videos", 0755),
                                    t.home() / "Videos");
       return t.home() / "Videos" / "Tovu";
     },
     {{"rename the project",
       "The name is saved; its folder is outside the output folder chosen in Settings, so it "
       "keeps its name."},
      {"rename the project's case",
       "The name is saved; its folder is outside the output folder chosen in Settings, so it "
       "keeps its name."},
      {"clips of a project renamed to a long name",
       "The name is saved; its folder is outside the output folder chosen in Settings, so it "
       "keeps its name."}}},
    // ~/Videos the user's link to a folder on another disk, mounted under /media/<user>/ as the
    // desktop mounts one (bindfs stands for the disk), the output folder the default one,
    // ~/Videos/Tovu. Taken away, the disk's folder stays empty and the link dangles.
    {"~/Videos a link to a disk under /media/<user>, the default output folder",
     [](Drives& t, std::string& why) {
       t.folder(t.home(), 0755);
       const fs::path media = t.folder(t.root() / "media" / ::getpwuid(::geteuid())->pw_name, 0750);
       t.disk_from_ = t.folder(t.root() / "linked disk", 0755);
       t.disk_at_ = media / "disk";
       auto mount = FuseMount::bindfs(t.disk_from_, t.disk_at_, why);
       if (!mount) return fs::path();
       fs::create_directories(t.disk_at_ / "Videos");
       fs::create_directory_symlink(t.disk_at_ / "Videos", t.home() / "Videos");
       return t.mounted(std::move(mount), t.home() / "Videos" / "Tovu");
     },
     {},
     nullptr,
     true},
    {"/tmp",
     [](Drives& t, std::string&) {
       return fs::path("/tmp") / ("tovu-drives-" + std::to_string(::getpid()) + "-" +
                                  t.root().filename().string());
     }},
    // The disks here are folders on the drive above them, which a job takes for a disk not
    // plugged in where the output folder is missing: it is there, as on a disk used before.
    {"a disk under /mnt",
     [](Drives& t, std::string&) { return t.folder(t.root() / "mnt" / "disk" / "Tovu", 0755); }},
    // Root's folder, open to the user alone through an ACL, as the system makes /media/<user>;
    // the drive below shows every folder as everyone's.
    {"a disk under /media/<user> with the desktop's ACL",
     [](Drives& t, std::string&) {
       const fs::path media = t.folder(t.root() / "media" / "user", 0750);
       EXPECT_TRUE(give_acl_write(media, 0, false, 05));
       t.folder(media / "disk", 0777);
       return t.folder(media / "disk" / "Tovu", 0755);
     }},
    {"exFAT mounted for the user",
     [](Drives& t, std::string& why) {
       const fs::path at = t.folder(t.root() / "media" / "user", 0750) / "stick";
       return t.mounted(FuseMount::exfat(at, "022", why), at);
     }},
    // A stick as the kernel's exFAT driver shows it: a name reaches the entry its up-case table
    // makes alike, every spelling of it with the entry's one inode number.
    {"exFAT as the kernel's driver shows it",
     [](Drives& t, std::string& why) {
       const fs::path at = t.folder(t.root() / "media" / "user", 0750) / "kernel stick";
       return t.mounted(FuseMount::folding(t.root() / "kernel stick's entries", at, why), at);
     }},
    // Sticks of an ordinary user, Tovu running as that user: exFAT mounted for it as the desktop
    // does, FAT mounted by it through FUSE's mount helper (which keeps root out too).
    {"exFAT mounted for an ordinary account",
     [](Drives& t, std::string& why) {
       fs::path at;
       auto mount = FuseMount::by_ordinary_user(at, why);
       return t.mounted(std::move(mount), at);
     },
     {},
     "exfat"},
    {"FAT mounted by an ordinary account",
     [](Drives& t, std::string& why) {
       fs::path at = t.root() / "media" / "fat";
       auto mount = FuseMount::by_ordinary_user(at, why);
       return t.mounted(std::move(mount), at);
     },
     {{"rename the project",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"rename the project's case",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"rename to a deleted project's name",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"rename once the output folder changed",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      // fusefat shows every entry as root's.
      {"delete to the Trash", kNoTrash}},
     "fat"},
    // An fstab line under /mnt, as for an external disk: every account may enter and write.
    {"exFAT with allow_other,umask=000 under /mnt",
     [](Drives& t, std::string& why) {
       const fs::path at = t.root() / "mnt" / "stick";
       return t.mounted(FuseMount::exfat(at, "000", why, ",allow_other"), at);
     },
     {{"link Claude", kClaudeSettingsNotYours}, {"update", kOthersInstall}}},
    {"FAT through FUSE, mounted by the user",
     [](Drives& t, std::string& why) {
       const fs::path at = t.root() / "media" / "fat";
       return t.mounted(FuseMount::fat(at, why), at);
     },
     // fusefat loses what is in a folder it renames: the project's folder keeps its name.
     {{"rename the project",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"rename the project's case",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"rename to a deleted project's name",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"rename once the output folder changed",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"run once the stick is back",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"rename once the stick is back",
       "The name is saved; the folder keeps its old name, because its drive can't rename "
       "folders."},
      {"update", "The update could not be installed, so nothing changed."}}},
    // As sshfs shows the remote side's owners: nobody else can enter the drive.
    {"a FUSE drive mounted for the user alone, showing another owner",
     [](Drives& t, std::string& why) {
       const fs::path at = t.root() / "media" / "remote";
       return t.mounted(
           FuseMount::bindfs_for_user_alone(t.folder(t.root() / "remote", 0755), at, why), at);
     },
     {{"delete to the Trash", kNoTrash}}},
    // An fstab line without uid= for an exFAT disk everyone may write: every entry shows
    // another account as its owner, so the desktop's Trash can't use the drive.
    {"exFAT from an fstab line without uid=, showing another owner",
     [](Drives& t, std::string& why) {
       const fs::path at = t.root() / "mnt" / "fstab";
       return t.mounted(FuseMount::exfat(at, "000", why, ",allow_other", kOtherUser), at);
     },
     {{"link Claude", kClaudeSettingsNotYours},
      {"update", kOthersInstall},
      {"delete to the Trash", kNoTrash}}},
    // An SMB or NTFS mount with allow_other showing every folder rwxrwxrwx: another account can
    // swap any name there, so Reveal, which hands a name to the file manager, says so.
    {"a share showing rwxrwxrwx with allow_other",
     [](Drives& t, std::string& why) {
       const fs::path at = t.root() / "mnt" / "share";
       return t.mounted(FuseMount::bindfs(t.folder(t.root() / "share", 0777), at, why,
                                          {"-p", "0777"}),
                        at);
     },
     {{"reveal", kChangeableRoute},
      {"link Claude", kClaudeSettingsNotYours},
      {"update", kOthersInstall}}},
    // Shared with another account's group (the user's umask 002): that group can swap the
    // project's folder in it, so Reveal says so.
    {"a group 2775 folder",
     [](Drives& t, std::string&) {
       t.umask_ = ::umask(002);
       return t.folder(t.root() / "shared", 02775, 0, kOtherUser);
     },
     {{"reveal", kChangeableRoute},
      {"link Claude", kClaudeSettingsNotYours},
      {"update", kOthersInstall}}},
};

void Drives::make_project() {
  const fs::path& output = output_;
  video_ = root() / "videos" / "talk.mp4";
  fs::create_directories(video_.parent_path());
  make_media(video_, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=3", "-f",
                      "lavfi", "-i", "sine=duration=3", "-shortest", "-pix_fmt", "yuv420p"});
  ASSERT_EQ(outcome("find_clips", {{"paths", {video_.string()}}, {"ask", nullptr}}), kWorks);
  for (const auto& entry : fs::directory_iterator(work() / "clips"))
    if (entry.path().extension() == ".json") hash_ = entry.path().stem().string();
  ASSERT_FALSE(hash_.empty());

  // The highlight makes the project's folder in the output folder; everything after uses it.
  expect("highlight", run(video_, hash_, 2));
  project_ = now_ = output / "talk";
  ASSERT_EQ(text("SELECT output_dir FROM runs WHERE file_hash = ?1", hash_), project_.string());
  run_id_ = text("SELECT id FROM runs WHERE file_hash = ?1", hash_);
}

void Drives::save_clips() {
  std::string saved = outcome("save_clips", {{"paths", {video_.string()}}, {"ranks", {1}},
                                             {"format", nullptr}, {"captions", "none"},
                                             {"fileHash", hash_}, {"kit", nullptr}});
  if (saved == kWorks) {
    const std::string clips = read_file(work() / "clips" / (hash_ + ".json"));
    saved = works_if(clips.find((project_ / "Clips").string()) != std::string::npos,
                     "saved elsewhere: " + clips);
  }
  expect("save clips", saved);
}

void Drives::output_changed() {
  // Pick another output folder: the project made before stays where it is.
  if (std::string(set_up_->name).find("changed afterwards") != std::string::npos) {
    fs::create_directories(home() / "Elsewhere");
    env_.set("TOVU_OUTPUT_DIR", (home() / "Elsewhere").string());
  }
}

// The clips, the stills and the cut, and what the page and the desktop do with them.
void Drives::made() {
  expect("probe", outcome("probe_video", {{"path", video_.string()}}));
  save_clips();
  output_changed();
  const std::string& hash = hash_;
  const std::string still = text(
      "SELECT s.id FROM stills s JOIN runs r ON r.id = s.run_id WHERE r.file_hash = ?1 AND "
      "s.output_path IS NOT NULL ORDER BY s.id",
      hash);
  ASSERT_FALSE(still.empty());
  auto still_path = [&] { return fs::path(text("SELECT output_path FROM stills WHERE id = ?1", still)); };
  std::string dropped = outcome("remove_still", {{"id", std::stoll(still)}});
  if (dropped == kWorks)
    dropped = works_if(still_path().parent_path().filename() == "discarded" &&
                           present(still_path()),
                       "not moved: " + still_path().string());
  expect("drop a still", dropped);
  std::string kept = outcome("restore_still", {{"id", std::stoll(still)}});
  if (kept == kWorks)
    kept = works_if(still_path().parent_path() == project_ / "Stills" && present(still_path()),
                    "not back: " + still_path().string());
  expect("keep a still", kept);
  expect("swap a still", outcome("restill", {{"stillId", std::stoll(still)}}));
  expect("recut", outcome("recut", {{"runId", std::stoll(run_id_)}, {"look", nullptr},
                                    {"kit", nullptr}}));

  const fs::path song = now_ / "song.m4a";
  make_media(song, {"-f", "lavfi", "-i", "sine=duration=2"});
  expect("add music", outcome("add_music", {{"path", song.string()}}));
  fs::remove(song);
  expect("reveal", outcome("reveal", {{"path", cut_path().string()}}));
  std::string posted = kWorks;
  try {
    check_post_file(cut_path().string());
  } catch (const CommandError& e) {
    posted = e.what();
  }
  expect("post", posted);

  // The window, opened now, serves the cut the project's page shows.
  grant_setup_folders(app_).wait_for(std::chrono::seconds(30));
  std::string shown = outcome("results", {{"fileHash", hash}});
  if (shown == kWorks) {
    auto served = grants_->open(local_url(cut_path()));
    shown = works_if(served && served->path == fs::canonical(cut_path()), "not served");
  }
  expect("serve the cut to the page", shown);
}

// A name of 80 Japanese characters (240 bytes), which the name field allows.
std::string long_name() {
  std::string name;
  for (int i = 0; i < 80; ++i) name += "\u6d77";
  return name;
}

// fusefat refuses names beyond ASCII, and may lose a file it fails to rename.
bool on_fusefat(const DriveSetUp& set_up) { return std::string(set_up.name).starts_with("FAT"); }

// The cut renamed: in another case, beside another file's name, in Greek, to a long name.
void Drives::cut_names() {
  output_changed();
  const std::string& hash = hash_;
  std::string cut = outcome("rename_cut", {{"fileHash", hash}, {"name", "Sea"}, {"runId", nullptr}});
  if (cut == kWorks)
    cut = works_if(cut_path().filename() == "Sea.mp4" && present(cut_path()), cut_path().string());
  expect("rename the cut", cut);
  // Only the case changes: on a drive that folds case the name reaches the cut itself, which
  // takes no name from itself.
  std::string cased = outcome("rename_cut", {{"fileHash", hash}, {"name", "SEA"}, {"runId", nullptr}});
  if (cased == kWorks)
    cased = works_if(cut_path().filename() == "SEA.mp4" && listed(cut_path()), cut_path().string());
  expect("rename the cut's case", cased);
  // The page loads the cut it was just given, before anything else is asked.
  expect("serve the renamed cut",
         works_if(grants_->open(local_url(cut_path())).has_value(), "not served"));
  // Another file whose name differs from the one asked for only in the case of a letter beyond
  // ASCII takes that name on every drive alike, whether or not the drive folds such letters.
  // (Not tried on fusefat.)
  const bool fusefat = on_fusefat(*set_up_);
  const fs::path other_cut = cut_path().parent_path() / "\u00dcber.mp4";
  if (!fusefat) std::ofstream(other_cut) << "not a cut";
  std::string beside = fusefat ? kWorks : outcome("rename_cut", {{"fileHash", hash}, {"name", "\u00fcber"}, {"runId", nullptr}});
  if (beside == kWorks && !fusefat)
    beside = works_if(cut_path().filename() == "\u00fcber (2).mp4" && listed(cut_path()) &&
                          listed(other_cut),
                      cut_path().string());
  if (!fusefat) fs::remove(other_cut);
  expect("rename the cut beside a name in another case", beside);
  // Only the case of a Greek name ending in sigma changes: Σ, σ and final ς are one letter to a
  // drive that folds case, wherever they stand, so the cut takes no name from itself.
  std::string greek = kWorks;
  for (const char* name : {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2",
                           "\u03bf\u03b4\u03bf\u03c3"}) {
    if (fusefat || greek != kWorks) continue;
    greek = outcome("rename_cut", {{"fileHash", hash}, {"name", name}, {"runId", nullptr}});
    if (greek == kWorks)
      greek = works_if(cut_path().filename() == std::string(name) + ".mp4" && listed(cut_path()),
                       cut_path().string());
  }
  expect("rename the cut's Greek case", greek);
  // The long name: the cut takes as much of it as the drive allows with room for the partial
  // file a recut writes beside it. (Not tried on fusefat, which may lose a file it fails to
  // rename to a long name of other scripts.)
  std::string named = fusefat ? kWorks : outcome("rename_cut", {{"fileHash", hash}, {"name", long_name()}, {"runId", nullptr}});
  if (named == kWorks && !fusefat)
    named = outcome("recut", {{"runId", std::stoll(run_id_)}, {"look", nullptr}, {"kit", nullptr}});
  if (named == kWorks && !fusefat)
    named = works_if(cut_path().filename() == folder_safe_name(long_name()).value() + ".mp4" &&
                         listed(cut_path()),
                     cut_path().string());
  expect("a long name", named);
}

// The project renamed, in another case, to a long name, its clips following it.
void Drives::project_names() {
  save_clips();
  output_changed();
  const fs::path& output = output_;
  const std::string& hash = hash_;
  const bool fusefat = on_fusefat(*set_up_);
  Json answer;
  std::string renamed = outcome("rename_project", {{"fileHash", hash}, {"name", "Beach"}}, &answer);
  if (renamed == kWorks && answer["moved"] != true && answer["note"].is_string())
    renamed = answer["note"].get<std::string>();
  else if (renamed == kWorks)
    renamed = works_if(answer["moved"] == true && present(output / "Beach"), answer.dump());
  if (answer["moved"] == true) now_ = output / "Beach";
  expect("rename the project", renamed);
  std::string recased = outcome("rename_project", {{"fileHash", hash}, {"name", "BEACH"}}, &answer);
  if (recased == kWorks && answer["moved"] != true && answer["note"].is_string())
    recased = answer["note"].get<std::string>();
  else if (recased == kWorks)
    recased = works_if(answer["moved"] == true && listed(output / "BEACH") &&
                           !present(output / "BEACH (2)"),
                       answer.dump());
  if (answer["moved"] == true) now_ = output / "BEACH";
  expect("rename the project's case", recased);
  // Renamed to the long name, the project keeps its one folder: clips saved afterwards go in
  // it, each named with its time whole after as much of the name as the drive allows.
  const std::string long_name = tovu::testing::long_name();
  std::string long_project = fusefat ? kWorks : outcome("rename_project", {{"fileHash", hash}, {"name", long_name}}, &answer);
  const fs::path long_folder = output / folder_safe_name(long_name).value();
  if (long_project == kWorks && !fusefat && answer["moved"] != true && answer["note"].is_string())
    long_project = answer["note"].get<std::string>();
  if (long_project == kWorks && !fusefat) {
    now_ = long_folder;
    long_project = outcome("save_clips", {{"paths", {video_.string()}}, {"ranks", {1}},
                                          {"format", nullptr}, {"captions", "none"},
                                          {"fileHash", hash}, {"kit", nullptr}});
  }
  if (long_project == kWorks && !fusefat) {
    std::vector<std::string> clips;
    for (const auto& entry : fs::directory_iterator(now_ / "Clips"))
      if (entry.path().extension() == ".mp4") clips.push_back(entry.path().filename().string());
    const std::string clip = folder_safe_name(long_name).value() + " 00-";
    long_project = works_if(
        !present(output / (long_folder.filename().string() + " (2)")) && !clips.empty() &&
            std::all_of(clips.begin(), clips.end(),
                        [&](const std::string& name) {
                          return name.starts_with(clip) || name.starts_with("talk 00-") ||
                                 name.starts_with("Beach 00-") || name.starts_with("BEACH 00-");
                        }) &&
            std::any_of(clips.begin(), clips.end(),
                        [&](const std::string& name) { return name.starts_with(clip); }),
        "folders there: " + Json(library::folder_entry_names(output)).dump());
  }
  expect("clips of a project renamed to a long name", long_project);
}

// What the drive holds beside the projects: a camera's folder, Claude's settings, the program.
void Drives::beside_the_project() {
  const fs::path& output = output_;
  // The camera's folder on this drive is watched (the output folder, which may not overlap it,
  // is elsewhere for this), and a video placed there afterwards is found.
  fs::create_directories(home() / "Elsewhere");
  env_.set("TOVU_OUTPUT_DIR", (home() / "Elsewhere").string());
  const fs::path watched = output / "Camera";
  fs::create_directories(watched);
  std::string watching = outcome("set_watch_folder", {{"folder", watched.string()}});
  if (watching == kWorks) {
    write_file(watched / "dive.mp4", read_file(video_));
    // A camera's file, settled long ago.
    EXPECT_EQ(run_process({"touch", "-d", "1 hour ago", (watched / "dive.mp4").string()}).status, 0);
    Json scanned;
    watching = outcome("watch_scan", Json::object(), &scanned);
    if (watching == kWorks)
      watching = works_if(scanned == Json::array({(watched / "dive.mp4").string()}),
                          scanned.dump());
    EXPECT_EQ(outcome("set_watch_folder", {{"folder", nullptr}}), kWorks);
  }
  expect("watch a folder", watching);
  output_back();
  fs::remove_all(watched);

  // Claude's settings on this drive, its folder made as Claude Desktop makes it.
  const fs::path config = output / "config";
  fs::create_directories(config / "Claude");
  env_.set("XDG_CONFIG_HOME", config.string());
  std::string linked = outcome("connect_claude_desktop", Json::object());
  if (linked == kWorks) {
    const std::string settings = read_file(config / "Claude" / "claude_desktop_config.json");
    linked = works_if(settings.find("\"tovu\"") != std::string::npos, settings);
  }
  expect("link Claude", linked);
  fs::remove_all(config);

  // The program installed in this drive's stand-in for ~/.local is updated, leaving nothing
  // beside it.
  // (The tests' signing key is root's alone: as the ordinary account the update is left to the
  // rows of the same drive mounted by root.)
  const fs::path local = output / "local", install = local / "tovu";
  if (!std::getenv(kAsOrdinaryUser)) {
    fs::create_directories(install);
    write_file(install / "tovu-desktop", "old program");
    std::string updated = update_into(install, root() / "package");
    if (updated == kWorks)
      updated = works_if(testing::tree_of(local) == std::set<std::string>{"tovu", "tovu/notes.txt",
                                                                          "tovu/tovu-desktop"},
                         "left beside it");
    expect("update", updated);
    fs::remove_all(local);
  }
}

// A deleted project's folder name is free again, for the app and the engine alike: another
// video of the same file name, as cameras give on every card, takes it unnumbered, and so does
// a project renamed to it, whose next highlight is made there.
void Drives::a_deleted_projects_name() {
  const fs::path& output = output_;
  const fs::path& project = project_;
  const std::string& hash = hash_;
  // Another video whose name differs only in case gets a project folder of its own.
  const fs::path other = root() / "videos" / "Talk.mp4";
  make_media(other, {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=10:duration=3", "-f",
                     "lavfi", "-i", "sine=duration=4", "-shortest", "-pix_fmt", "yuv420p"});
  std::string other_hash;
  fs::path deleted_folder;  // the other video's project folder, deleted with what it made
  std::string second = outcome("find_clips", {{"paths", {other.string()}}, {"ask", nullptr}});
  for (const auto& entry : fs::directory_iterator(work() / "clips"))
    if (entry.path().extension() == ".json" && entry.path().stem() != hash)
      other_hash = entry.path().stem().string();
  if (second == kWorks && !other_hash.empty()) {
    second = run(other, other_hash);
    const fs::path folder = text("SELECT output_dir FROM runs WHERE file_hash = ?1", other_hash);
    if (second == kWorks)
      second = works_if(listed(folder) && folder != project,
                        folder.string() + " beside " + project.string());
    EXPECT_EQ(outcome("delete_project", {{"fileHash", other_hash}, {"trashMade", true}}), kWorks);
    deleted_folder = folder;
  }
  expect("another video's name in another case", second);
  output_changed();

  // (Where another output folder was chosen meanwhile, new projects go there: not tried.)
  const bool same_output = !deleted_folder.empty() &&
                           deleted_folder.parent_path() == resolve_output_dir();
  std::string same_name = kWorks;
  const fs::path again = root() / "card" / "Talk.mp4";
  if (same_output) {
    fs::create_directories(again.parent_path());
    make_media(again, {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=10:duration=3", "-f",
                       "lavfi", "-i", "sine=duration=3", "-shortest", "-pix_fmt", "yuv420p"});
    same_name = outcome("find_clips", {{"paths", {again.string()}}, {"ask", nullptr}});
  }
  std::string again_hash;
  for (const auto& entry : fs::directory_iterator(work() / "clips"))
    if (entry.path().extension() == ".json" && entry.path().stem() != hash &&
        entry.path().stem() != other_hash)
      again_hash = entry.path().stem().string();
  // The first name no live project takes: where the project "talk" keeps its folder, on a
  // drive that folds case that is the deleted one's "Talk (2)" again.
  const fs::path free = present(project) ? deleted_folder : output / "Talk";
  if (same_output && same_name == kWorks && !again_hash.empty()) {
    same_name = run(again, again_hash);
    const fs::path folder = text("SELECT output_dir FROM runs WHERE file_hash = ?1", again_hash);
    if (same_name == kWorks) same_name = works_if(folder == free, folder.string());
    EXPECT_EQ(outcome("delete_project", {{"fileHash", again_hash}, {"trashMade", true}}), kWorks);
  }
  expect("delete then the same file name", same_name);
  // The name is free where the deleted folder went to the Trash; on a drive without one it is
  // still there, and the app numbers the name as the engine does.
  Json answer;
  std::string taken_over = kWorks;
  if (same_output) {
    taken_over = outcome("rename_project",
                         {{"fileHash", hash}, {"name", "Talk"}},
                         &answer);
    if (taken_over == kWorks && answer["note"].is_string())
      taken_over = answer["note"].get<std::string>();
  }
  if (same_output && taken_over == kWorks && answer["moved"] == true) {
    now_ = newest_folder();
    taken_over = works_if(now_ == output / "Talk" || present(output / "Talk"), now_.string());
    if (taken_over == kWorks) taken_over = run(video_, hash);
    if (taken_over == kWorks)
      taken_over = works_if(newest_folder() == now_, newest_folder().string() + " after the "
                                                     "rename to " + now_.string());
    // The project keeps one folder: a later rename moves it.
    if (taken_over == kWorks)
      taken_over = outcome("rename_project", {{"fileHash", hash}, {"name", "Beach"}}, &answer);
    if (taken_over == kWorks)
      taken_over = works_if(answer["moved"] == true && answer["note"].is_null(), answer.dump());
    if (answer["moved"] == true) now_ = output / "Beach";
  }
  expect("rename to a deleted project's name", taken_over);
}

// The stick is away (nothing of it reachable where it is mounted; the mount point kept, as an
// fstab line keeps it), or the disk the user's link leads to is (unmounted, the link dangling):
// a rename saves the name and keeps the folder the drive holds, and a run or a clip's save
// makes nothing, naming the disk that is not plugged in. Once it is back, the next run first
// gives the folder its name, and is made there; a later rename moves it again. (Root lets the
// drive go and takes it back: not tried as the ordinary account, nor where the output folder is
// no drive of its own.)
void Drives::the_drive_away() {
  output_changed();
  const fs::path& output = output_;
  const std::string& hash = hash_;
  const bool linked_disk = !disk_at_.empty();
  const bool stick =
      mount_ && ::geteuid() == 0 && (linked_disk || output == resolve_output_dir());
  const fs::path empty = root() / "away";
  const auto take_away = [&] {
    if (linked_disk) {
      mount_.reset();
      return true;
    }
    folder(empty, 0755);
    return run_process({"mount", "--bind", "-o", "ro", empty.string(), output.string()}).status ==
           0;
  };
  const auto bring_back = [&] {
    std::string why;
    if (linked_disk) mount_ = FuseMount::bindfs(disk_from_, disk_at_, why);
    else EXPECT_EQ(run_process({"umount", output.string()}).status, 0);
    EXPECT_EQ(why, "");
  };
  // What a make says while the disk behind the link is away: the disk, by its folder's name.
  const auto names_the_disk = [&](const std::string& said) {
    return !linked_disk ||
           said.find("\u201C" + disk_at_.filename().string() +
                     "\u201D it is saved on is not plugged in.") != std::string::npos;
  };
  const auto recorded = [&] {
    auto names = load_project_names();
    auto it = names.find(hash);
    return it == names.end() || it->second.folder.empty() ? project_ : output / it->second.folder;
  };
  Json answer;
  std::string away = kWorks, run_away = kWorks, clip_away = kWorks, run_back = kWorks,
              back = kWorks;
  if (stick) {
    ASSERT_TRUE(take_away());
    const fs::path before = recorded();
    away = outcome("rename_project", {{"fileHash", hash}, {"name", "Away"}}, &answer);
    if (away == kWorks)
      away = works_if(answer["moved"] == false && answer["note"] == kDriveAwayNote &&
                          recorded() == before,
                      answer.dump() + " recorded " + recorded().string());
    const std::string ran = run(video_, hash);
    run_away = works_if(ran != kWorks && names_the_disk(ran) && newest_folder() == before &&
                            recorded() == before,
                        ran + ", made in " + newest_folder().string());
    const fs::path saved_before = saved_clip(hash);
    const std::string saved = save_clip(video_, hash);
    clip_away = works_if(saved != kWorks && names_the_disk(saved) &&
                             saved_clip(hash) == saved_before && recorded() == before,
                         saved + ", saved as " + saved_clip(hash).string());
    bring_back();
    run_back = run(video_, hash);
    if (run_back == kWorks && newest_folder() != output / "Away") {
      // Where the folder cannot move, asking again says why.
      const std::string made = "made in " + newest_folder().string() + ", not in Away";
      run_back = outcome("rename_project", {{"fileHash", hash}, {"name", "Away"}}, &answer);
      if (run_back == kWorks)
        run_back = answer["note"].is_string() ? answer["note"].get<std::string>() : made;
    } else if (run_back == kWorks) {
      run_back = works_if(recorded() == output / "Away" && !listed(before) &&
                              listed(output / "Away" / "Highlight cut"),
                          "recorded " + recorded().string());
    }
    now_ = recorded();
    back = outcome("rename_project", {{"fileHash", hash}, {"name", "Back"}}, &answer);
    if (back == kWorks && answer["note"].is_string()) back = answer["note"].get<std::string>();
    else if (back == kWorks)
      back = works_if(answer["moved"] == true && recorded() == output / "Back", answer.dump());
    now_ = recorded();
  }
  expect("rename while the stick is away", away);
  expect("run while the stick is away", run_away);
  expect("save a clip while the stick is away", clip_away);
  expect("run once the stick is back", run_back);
  expect("rename once the stick is back", back);
}

// A clip saved again beside the user's own files under its name: their editor timeline
// "<clip>.xml", and their own video put where they moved the clip away from. Theirs stay byte
// for byte: the clip takes its name again beside their timeline, since the save writes none,
// and a name of its own beside their video.
void Drives::the_users_own_files() {
  std::string timeline = save_clip(video_, hash_), video = kWorks;
  const fs::path first = saved_clip(hash_);
  const fs::path xml = fs::path(first).replace_extension("xml");
  if (timeline == kWorks) {
    write_file(xml, "<xmeml>the user's timeline</xmeml>");
    timeline = save_clip(video_, hash_);
  }
  if (timeline == kWorks)
    timeline = works_if(read_file(xml) == "<xmeml>the user's timeline</xmeml>" &&
                            saved_clip(hash_) == first && listed(first),
                        "timeline " + read_file(xml) + ", clip " + saved_clip(hash_).string());
  expect("save a clip again beside the user's timeline", timeline);
  fs::remove(xml);

  // The clip moved away, the user's own video put under its name.
  fs::remove(first);
  write_file(first, "the user's own video");
  video = save_clip(video_, hash_);
  const fs::path second = saved_clip(hash_);
  if (video == kWorks)
    video = works_if(read_file(first) == "the user's own video" && second != first &&
                         second.parent_path() == first.parent_path() && listed(second),
                     "their video " + std::to_string(read_file(first).size()) + " bytes, clip " +
                         second.string());
  expect("save a clip again over the user's own video", video);
  fs::remove(first);
}

// The output folder changed in Settings once the project has its folder: its clips and its
// highlight go on to its folder, and none is made in the new output folder. With the first
// output folder chosen again, a rename moves the one folder, all of it.
void Drives::the_output_folder_changed() {
  const fs::path elsewhere = home() / "Elsewhere";
  fs::create_directories(elsewhere);
  env_.set("TOVU_OUTPUT_DIR", elsewhere.string());
  std::string clip = save_clip(video_, hash_);
  if (clip == kWorks)
    clip =
        works_if(saved_clip(hash_).parent_path() == project_ / "Clips", saved_clip(hash_).string());
  expect("save a clip once the output folder changed", clip);
  std::string highlight = run(video_, hash_);
  if (highlight == kWorks)
    highlight = works_if(newest_folder() == project_ && !present(elsewhere / "talk"),
                         newest_folder().string());
  expect("a highlight once the output folder changed", highlight);
  fs::remove_all(elsewhere);

  output_back();
  Json answer;
  std::string renamed =
      outcome("rename_project", {{"fileHash", hash_}, {"name", "Beach"}}, &answer);
  if (renamed == kWorks && answer["note"].is_string()) renamed = answer["note"].get<std::string>();
  if (renamed == kWorks && answer["moved"] == true) {
    now_ = output_ / "Beach";
    renamed =
        works_if(newest_folder() == now_ && saved_clip(hash_).parent_path() == now_ / "Clips" &&
                     listed(saved_clip(hash_)) && !present(project_),
                 "cut in " + newest_folder().string() + ", clip " + saved_clip(hash_).string());
  }
  expect("rename once the output folder changed", renamed);
}

// Two recordings of one file name from two cards: the first has only its clips saved, and its
// folder is its own all the same: the second's highlight takes "IMG_0001 (2)".
void Drives::two_videos_of_one_name() {
  const fs::path first = root() / "card1" / "IMG_0001.mp4",
                 second = root() / "card2" / "IMG_0001.mp4";
  recording(first, "160x120");
  recording(second, "176x144");
  const std::string first_hash = find_clips(first), second_hash = find_clips(second);
  ASSERT_FALSE(first_hash.empty());
  ASSERT_FALSE(second_hash.empty());
  std::string clips = save_clip(first, first_hash);
  if (clips == kWorks)
    clips = works_if(saved_clip(first_hash).parent_path() == output_ / "IMG_0001" / "Clips",
                     saved_clip(first_hash).string());
  expect("the first of two videos of one name saves a clip", clips);
  hash_ = second_hash;
  std::string highlight = run(second, second_hash);
  if (highlight == kWorks)
    highlight = works_if(newest_folder() == output_ / "IMG_0001 (2)" &&
                             saved_clip(first_hash).parent_path() == output_ / "IMG_0001" / "Clips",
                         newest_folder().string());
  expect("the second of two videos of one name makes a highlight", highlight);

  // Both deleted, nothing of either is left (but on a drive without a Trash).
  bool no_trash = false;
  for (const std::string& hash : {first_hash, second_hash}) {
    Json answer;
    EXPECT_EQ(outcome("delete_project", {{"fileHash", hash}, {"trashMade", true}}, &answer),
              kWorks);
    no_trash = no_trash || answer["trash_note"] == kNoTrash;
  }
  if (!no_trash)
    for (const char* name : {"IMG_0001", "IMG_0001 (2)"})
      EXPECT_FALSE(listed(output_ / name))
          << name << " was left behind: " << Json(testing::tree_of(output_ / name)).dump();
}

void Drives::delete_and_check_nothing_left() {
  const fs::path& output = output_;
  Json answer;
  std::string deleted =
      outcome("delete_project", {{"fileHash", hash_}, {"trashMade", true}}, &answer);
  if (deleted == kWorks && answer["trash_note"] == kNoTrash && answer["moved_files"] == 0)
    deleted = kNoTrash;
  else if (deleted == kWorks)
    deleted = works_if(answer["left_files"] == 0 && answer["trash_note"].is_null() &&
                           answer["moved_files"].get<int64_t>() > 0,
                       answer.dump());
  expect("delete to the Trash", deleted);
  // Nothing of Tovu's is left, but what it made on a drive without a Trash.
  // The names are owned here: a pointer into `now_.filename()` would outlive its temporary.
  const std::vector<std::string> left_names = {"talk",   "talk (2)", "Talk",  "Talk (2)",
                                               "Beach",  "BEACH",    "Camera", "config",
                                               "local",  "Away",     "Back",
                                               now_.filename().string()};
  for (const std::string& name : left_names) {
    if (deleted == kNoTrash && (name == now_.filename() || name.starts_with("Talk"))) continue;
    EXPECT_FALSE(listed(output / name))
        << name << " was left behind: " << Json(testing::tree_of(output / name)).dump();
  }
  if (deleted == kNoTrash) {
    for (const char* trash : {".Trash", ".Trash-0"})
      EXPECT_FALSE(present(output / trash)) << trash << " was made";
  }
}

// The groups of steps, each a test of its own on every set-up.
struct StepGroup {
  const char* name;
  void (Drives::*steps)();
  // Whether it works on a project (made first, deleted last) or beside none.
  bool on_a_project = true;
  // Whether the set-up gives it something to do: the drive taken away needs a drive of its own.
  bool (*applies)(const Drives&) = nullptr;
};
const StepGroup kGroups[] = {
    {"made", &Drives::made},
    {"cut names", &Drives::cut_names},
    {"project names", &Drives::project_names},
    {"beside the project", &Drives::beside_the_project, false},
    {"a deleted project's name", &Drives::a_deleted_projects_name},
    {"the drive away", &Drives::the_drive_away, true,
     [](const Drives& t) { return t.mount_ != nullptr && ::geteuid() == 0; }},
    {"the user's own files", &Drives::the_users_own_files},
    {"the output folder changed", &Drives::the_output_folder_changed},
    {"two videos of one name", &Drives::two_videos_of_one_name, false},
};

TEST_P(Drives, EachOperationWorksOrSaysWhyAndNothingIsLeft) {
  const auto [set_up_at, group_at] = GetParam();
  const DriveSetUp& set_up = kSetUps[set_up_at];
  const StepGroup& group = kGroups[group_at];
  set_up_ = &set_up;
  std::string why;
  if (set_up.by_ordinary_user && ::geteuid() == 0) {
    auto run = run_as_ordinary_user(set_up.by_ordinary_user, why);
    if (!run) GTEST_SKIP() << set_up.name << ": " << why;
    std::printf("%s\n", run->output.c_str());
    if (run->skipped) GTEST_SKIP() << set_up.name << ": skipped as the ordinary account";
    EXPECT_TRUE(run->passed) << "as the ordinary account";
    return;
  }
  output_ = set_up.output(*this, why);
  if (output_.empty()) GTEST_SKIP() << set_up.name << ": " << why;
  struct RemoveAfter {
    fs::path path;
    ~RemoveAfter() {
      std::error_code ec;
      if (path.string().starts_with("/tmp/tovu-drives-")) fs::remove_all(path, ec);
    }
  } remove_after{output_};
  if (group.applies && !group.applies(*this))
    GTEST_SKIP() << set_up.name << ": nothing to take away";
  output_back();
  if (group.on_a_project) {
    make_project();
    if (HasFatalFailure()) return;
  } else {
    video_ = root() / "videos" / "talk.mp4";
    fs::create_directories(video_.parent_path());
    make_media(video_, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=3", "-f",
                        "lavfi", "-i", "sine=duration=3", "-shortest", "-pix_fmt", "yuv420p"});
  }
  (this->*group.steps)();
  if (HasFatalFailure()) return;
  if (group.on_a_project) delete_and_check_nothing_left();
  std::string table = std::string(set_up.name) + ", " + group.name;
  for (const auto& [operation, result] : got_) table += "\n  " + operation + ": " + result;
  std::printf("%s\n", table.c_str());
}

std::string test_name(const char* words) {
  std::string name;
  for (char c : std::string(words)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachSetUp, Drives,
                         ::testing::Combine(::testing::Range(0, int(std::size(kSetUps))),
                                            ::testing::Range(0, int(std::size(kGroups)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return test_name(kSetUps[std::get<0>(info.param)].name) + "__" +
                                  test_name(kGroups[std::get<1>(info.param)].name);
                         });

}  // namespace
}  // namespace tovu::testing
