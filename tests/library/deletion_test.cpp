// Deleting a project: what the settings and the database forget, the clips file set aside, the
// working copies, and the made files moved to a Trash in a temporary data folder.
#include "library/deletion.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "command/command.hpp"
#include "command/run_state.hpp"
#include "lib/text.hpp"
#include "lib/written_file.hpp"
#include "library/library.hpp"
#include "library/trash.hpp"
#include "naming/rename_journal.hpp"
#include "settings/settings_file.hpp"
#include "support/db_fixture.hpp"
#include "support/fuse_mount.hpp"
#include "support/other_account.hpp"
#include "support/processes.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {
namespace {

using library::delete_project;
using library::DeleteReport;
using library::DeletionPauses;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

class Deletion : public TempEnvTest {
 protected:
  fs::path trash() const { return home() / ".local/share/Trash"; }
  fs::path made(const std::string& relative, size_t size) {
    fs::path path = out() / relative;
    write_file(path, std::string(size, 'x'));
    return path;
  }
  Json report(const DeleteReport& r) { return write_record(r); }
  RunState run_state_;
};

TEST_F(Deletion, TrashesExactlyTheMadeFilesAndNeverFollowsALinkOut) {
  TestDb data(work());
  fs::path source = root() / "videos" / "trip.mp4";
  write_file(source, "source video");
  fs::path photo = root() / "elsewhere" / "photo.jpg";
  write_file(photo, "someone's photo");
  fs::path outside = root() / "elsewhere" / "poster.png";
  write_file(outside, "a poster");
  fs::path raw = made("Trip 2/raw.mp4", 7);  // another project's source video

  // A: a run folder holding only what it made, and one beside a link out and a source video.
  made("Trip/Highlight.mp4", 100);
  made("Trip/Highlight.srt", 10);
  made("Trip/thumbs.db", 1);
  made("Trip 2/Highlight.mp4", 200);
  made("Trip 2/Highlight.srt", 20);
  fs::create_symlink(photo, out() / "Trip 2" / "still 1.jpg");
  fs::create_symlink(root() / "elsewhere", out() / "Trip 2" / "frames");
  fs::path through_link = out() / "Trip 2" / "frames" / "poster.png";
  made("Shared/cover.jpg", 5);
  int64_t one = data.add_run({{"source_file", source.string()},
                              {"cut_path", (out() / "Trip/Highlight.mp4").string()},
                              {"output_dir", (out() / "Trip").string()}});
  int64_t two = data.add_run({{"source_file", source.string()},
                              {"cut_path", (out() / "Trip 2/Highlight.mp4").string()},
                              {"output_dir", (out() / "Trip 2").string()}});
  for (const fs::path& still : {out() / "Trip 2" / "still 1.jpg", raw, out() / "Shared/cover.jpg",
                                through_link, photo, out() / "Trip" / "gone.jpg"}) {
    data.add_still(two, {{"output_path", still.string()}});
  }
  (void)one;
  // B: its own run, its source inside the output folder, and the shared cover.
  made("Other/Highlight.mp4", 300);
  int64_t other = data.add_run({{"file_hash", kVideoB},
                                {"source_file", raw.string()},
                                {"cut_path", (out() / "Other/Highlight.mp4").string()},
                                {"output_dir", (out() / "Other").string()}});
  data.add_still(other, {{"output_path", (out() / "Shared/cover.jpg").string()}});
  // Something of the same name is in the Trash already.
  write_file(trash() / "files" / "Highlight.mp4", "older");
  write_file(trash() / "info" / "Highlight.mp4.trashinfo", "[Trash Info]\n");

  ::testing::internal::CaptureStderr();
  DeleteReport r = delete_project(run_state_, kVideoA, true);
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(report(r), Json::parse(R"({"copies_freed":0,"copies_kept":false,"moved_files":4,
      "moved_bytes":330,"left_files":4,"trash_note":null})"));
  EXPECT_EQ(err, "left " + (out() / "Trip 2/still 1.jpg").string() + ": not a plain file\n" +
                     "left " + raw.string() + ": a source video\n" + "left " +
                     (out() / "Shared/cover.jpg").string() + ": made for another video too\n" +
                     "left " + through_link.string() + ": outside Tovu's folders\n");

  // The folder went whole, the others' files alone under free names.
  EXPECT_EQ(
      names_in(trash() / "files"),
      (std::vector<std::string>{"Highlight (2).mp4", "Highlight.mp4", "Highlight.srt", "Trip"}));
  EXPECT_EQ(names_in(trash() / "files" / "Trip"),
            (std::vector<std::string>{"Highlight.mp4", "Highlight.srt", "thumbs.db"}));
  std::string info = read_file(trash() / "info" / "Highlight (2).mp4.trashinfo");
  std::regex form(
      "\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(info, parts, form)) << info;
  EXPECT_EQ(parts[1].str(), fs::canonical(out()).string() + "/Trip%202/Highlight.mp4");
  EXPECT_TRUE(present(trash() / "info" / "Trip.trashinfo"));
  EXPECT_EQ(read_file(trash() / "files" / "Highlight.mp4"), "older");

  // What is not the project's stays, the link and what it points at included.
  EXPECT_FALSE(present(out() / "Trip"));
  EXPECT_EQ(names_in(out() / "Trip 2"),
            (std::vector<std::string>{"frames", "raw.mp4", "still 1.jpg"}));
  EXPECT_TRUE(fs::is_symlink(out() / "Trip 2" / "still 1.jpg"));
  EXPECT_EQ(read_file(photo), "someone's photo");
  EXPECT_EQ(read_file(outside), "a poster");
  EXPECT_EQ(read_file(source), "source video");
  EXPECT_TRUE(present(out() / "Shared/cover.jpg"));
  EXPECT_TRUE(present(out() / "Other/Highlight.mp4"));

  // The library no longer lists it; the other video is still there.
  std::string shown = write_json(library::library()).dump();
  EXPECT_EQ(shown.find(kVideoA), std::string::npos) << shown;
  EXPECT_NE(shown.find(kVideoB), std::string::npos) << shown;
}

// Made files whose names fill what the drive allows (a cut named so by hand, or by an older
// Tovu) go to the Trash under as much of their names as leaves room for the record beside them
// and a number, cut at a character's edge; the record names where each came from.
TEST_F(Deletion, MadeFilesWhoseNamesFillTheDrivesLimitGoToTheTrash) {
  TestDb data(work());
  std::string wide;
  while (wide.size() + 3 + 4 <= 255) wide += "\u6d77";
  const std::string narrow(251, 'a');
  write_file(out() / "Trip" / "notes.txt", "the user's own notes");
  int64_t run = data.add_run({{"output_dir", (out() / "Trip").string()},
                              {"cut_path", (out() / "Trip" / (wide + ".mp4")).string()}});
  made("Trip/" + wide + ".mp4", 10);
  // Two that differ only at their ends: cut, the second takes a number.
  const std::string other = wide.substr(0, wide.size() - 3) + "\u6e56";
  for (const std::string& name : {narrow + ".jpg", wide + ".jpg", other + ".jpg"}) {
    made("Trip/" + name, 5);
    data.add_still(run, {{"output_path", (out() / "Trip" / name).string()}});
  }

  ::testing::internal::CaptureStderr();
  DeleteReport r = delete_project(run_state_, kVideoA, true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_EQ(r.moved_files, 4);
  EXPECT_EQ(r.left_files, 0);
  std::set<std::string> paths;
  for (const std::string& name : names_in(trash() / "info")) {
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(is_valid_utf8(name)) << name;
    EXPECT_TRUE(name.ends_with(".trashinfo")) << name;
    const std::string held = name.substr(0, name.size() - 10);
    EXPECT_TRUE(present(trash() / "files" / held)) << held;
    std::smatch path;
    const std::string info = read_file(trash() / "info" / name);
    ASSERT_TRUE(std::regex_search(info, path, std::regex("Path=(.*)\n"))) << info;
    paths.insert(path[1].str());
  }
  EXPECT_EQ(paths.size(), 4u);
  EXPECT_TRUE(paths.count(fs::canonical(out()).string() + "/Trip/" + narrow + ".jpg"));
  EXPECT_EQ(names_in(out() / "Trip"), std::vector<std::string>{"notes.txt"});
}

// A project deleted under a name, and another video's project under the same name afterwards:
// the deleted one's rows are nobody's now, so the second's files go to the Trash as well.
TEST_F(Deletion, ADeletedProjectsRowsAreNoOtherVideosOnceItIsDeleted) {
  TestDb data(work());
  auto make_beach = [&](const char* hash) {
    const fs::path cut = made("Beach/Highlight cut/Beach.mp4", 100);
    const fs::path still = made("Beach/Stills/Beach_still1.jpg", 10);
    int64_t run = data.add_run({{"file_hash", hash},
                                {"cut_path", cut.string()},
                                {"output_dir", (out() / "Beach").string()}});
    data.add_still(run, {{"output_path", still.string()}});
  };
  make_beach(kVideoA);
  DeleteReport first = delete_project(run_state_, kVideoA, true);
  ASSERT_EQ(first.left_files, 0);
  ASSERT_FALSE(present(out() / "Beach"));
  make_beach(kVideoB);
  ::testing::internal::CaptureStderr();
  DeleteReport second = delete_project(run_state_, kVideoB, true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(second.left_files, 0) << err;
  EXPECT_EQ(err.find("another video"), std::string::npos) << err;
  EXPECT_FALSE(present(out() / "Beach"));
}

TEST_F(Deletion, AProjectFolderThatIsALinkIsJudgedByWhereItLeads) {
  TestDb data(work());
  // The run's folder in the output folder is a link to a folder of the user's elsewhere.
  fs::path theirs = root() / "elsewhere" / "Holiday";
  write_file(theirs / "Highlight.mp4", std::string(100, 'x'));
  write_file(theirs / "Highlight.srt", "1");
  fs::create_directories(out());
  fs::create_symlink(theirs, out() / "Trip");
  data.add_run({{"cut_path", (out() / "Trip/Highlight.mp4").string()},
                {"output_dir", (out() / "Trip").string()}});

  ::testing::internal::CaptureStderr();
  DeleteReport r = delete_project(run_state_, kVideoA, true);
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(r.moved_files, 0);
  EXPECT_EQ(r.left_files, 2);
  EXPECT_EQ(err, "left " + (out() / "Trip/Highlight.srt").string() + ": outside Tovu's folders\n" +
                     "left " + (out() / "Trip/Highlight.mp4").string() +
                     ": outside Tovu's folders\n");
  EXPECT_EQ(names_in(theirs), (std::vector<std::string>{"Highlight.mp4", "Highlight.srt"}));
  EXPECT_TRUE(fs::is_symlink(out() / "Trip"));
  EXPECT_FALSE(present(trash() / "files"));
}

// The output folder is writable by another account, which swaps the project's folder for a
// link to a folder of its own files, or for that folder itself: before the deletion, after the
// files were looked at, or before the emptied folders are cleared. Nothing of theirs is moved
// or removed, and the report counts exactly what reached the Trash.
TEST_F(Deletion, AFolderSwappedInASharedOutputFolderTakesNothingOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  TestDb data(work());
  const fs::path trip = out() / "Trip";
  const fs::path theirs = root() / "theirs";
  int64_t run = data.add_run({{"cut_path", (trip / "Highlight cut/Trip.mp4").string()},
                              {"output_dir", trip.string()}});
  data.add_still(run, {{"output_path", (trip / "Stills/Trip_still1.jpg").string()}});
  enum When { BeforeTheCall, BeforeMoves, BeforeClearing };
  struct Case {
    When when;
    Swap how;
    bool output_theirs;  // the output folder is the other account's, else open to all
    int64_t moved;
  } cases[] = {
      {BeforeTheCall, Swap::Link, false, 0}, {BeforeTheCall, Swap::Theirs, true, 0},
      {BeforeMoves, Swap::Link, true, 0},    {BeforeMoves, Swap::Theirs, false, 0},
      {BeforeClearing, Swap::Link, false, 3}, {BeforeClearing, Swap::Theirs, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(swap_name(c.how)) + " at step " + std::to_string(c.when));
    for (const fs::path& p : {out(), trash(), theirs}) fs::remove_all(p);
    made("Trip/Highlight cut/Trip.mp4", 100);
    made("Trip/Highlight cut/Trip.srt", 10);
    made("Trip/Stills/Trip_still1.jpg", 5);
    write_file(trip / "Stills/notes.txt", "the user's own");
    fs::permissions(out(), fs::perms::all);
    if (c.output_theirs) {
      ASSERT_EQ(::chown(out().c_str(), kOtherUser, kOtherUser), 0);
    }
    write_file(theirs / "Highlight cut/Trip.mp4", "their video");
    write_file(theirs / "Highlight cut/Trip.srt", "their words");
    fs::create_directories(theirs / "Stills");
    give_to_other_user(theirs);
    const std::set<std::string> their_tree = tree_of(theirs);

    fs::path where = theirs;
    auto swap = [&] { where = swap_in(trip, theirs, c.how); };
    DeletionPauses pauses;
    if (c.when == BeforeTheCall) swap();
    if (c.when == BeforeMoves) pauses.before_moves = swap;
    if (c.when == BeforeClearing) pauses.before_clearing = swap;
    ::testing::internal::CaptureStderr();
    DeleteReport r = delete_project(run_state_, kVideoA, true, pauses);
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(tree_of(where), their_tree) << err;
    EXPECT_EQ(read_file(where / "Highlight cut/Trip.mp4"), "their video");
    int64_t in_trash = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(trash() / "files", ec), end; !ec && it != end;
         it.increment(ec)) {
      struct stat st {};
      ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
      EXPECT_NE(st.st_uid, kOtherUser) << it->path();
      in_trash += S_ISREG(st.st_mode) ? 1 : 0;
    }
    EXPECT_EQ(r.moved_files, in_trash) << err;
    EXPECT_EQ(r.moved_files, c.moved) << err;
  }
}

// Out of an output folder another account can change, a project's folder never moves whole
// (its name could be swapped for another account's folder between the look and the move):
// its files move one by one, and the emptied folder is cleared after.
TEST_F(Deletion, AProjectFolderMovesWholeOnlyOutOfAFolderNoOtherAccountCanChange) {
  const bool root = ::geteuid() == 0;
  TestDb data(work());
  data.add_run({{"cut_path", (out() / "Trip/Highlight.mp4").string()},
                {"output_dir", (out() / "Trip").string()}});
  struct Case {
    const char* name;
    std::function<void()> share;
    bool whole;
    bool needs_root = false;
  } cases[] = {
      {"the user's own output folder", [] {}, true},
      {"everyone may write it", [&] { fs::permissions(out(), fs::perms::all); }, false},
      {"another account's group may write it",
       [&] {
         ASSERT_EQ(::chown(out().c_str(), ::geteuid(), kOtherUser), 0);
         fs::permissions(out(), fs::perms::group_write, fs::perm_options::add);
       },
       false, true},
      {"an ACL entry lets another account write it",
       [&] { ASSERT_TRUE(give_acl_write(out(), kOtherUser)); }, false},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !root) continue;
    SCOPED_TRACE(c.name);
    for (const fs::path& p : {out(), trash()}) fs::remove_all(p);
    made("Trip/Highlight.mp4", 100);
    made("Trip/Highlight.srt", 10);
    c.share();
    ::testing::internal::CaptureStderr();
    DeleteReport r = delete_project(run_state_, kVideoA, true);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.moved_files, 2) << err;
    const std::vector<std::string> whole{"Trip"}, alone{"Highlight.mp4", "Highlight.srt"};
    EXPECT_EQ(names_in(trash() / "files"), c.whole ? whole : alone);
    EXPECT_FALSE(present(out() / "Trip"));
  }
}

// Another account swaps its own file in for the made file between Tovu's look and its move,
// and takes the name again before what arrived in the Trash can go back: the answer says so,
// and the record beside it in the Trash says where it came from.
TEST_F(Deletion, WhatArrivedInTheTrashAndCouldNotGoBackIsReported) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  TestDb data(work());
  data.add_run({{"cut_path", (out() / "Trip/Highlight.mp4").string()},
                {"output_dir", (out() / "Trip").string()}});
  const fs::path highlight = made("Trip/Highlight.mp4", 100);
  fs::permissions(out() / "Trip", fs::perms::all);
  write_file(root() / "theirs.mp4", "their video");
  write_file(root() / "again.mp4", "theirs again");
  for (const char* name : {"theirs.mp4", "again.mp4"})
    ASSERT_EQ(::chown((root() / name).c_str(), kOtherUser, kOtherUser), 0);
  DeletionPauses pauses;
  pauses.within_moves.before_rename = [&] {
    fs::rename(highlight, out() / "Trip" / "mine.mp4");
    fs::rename(root() / "theirs.mp4", highlight);
  };
  pauses.within_moves.before_put_back = [&] { fs::rename(root() / "again.mp4", highlight); };
  ::testing::internal::CaptureStderr();
  DeleteReport r = delete_project(run_state_, kVideoA, true, pauses);
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(r.moved_files, 0);
  EXPECT_EQ(r.left_files, 1);
  EXPECT_EQ(r.trash_note, library::stranded_in_trash_text(highlight.string()));
  EXPECT_NE(err.find("what took its place is in the Trash as \"Highlight.mp4\""),
            std::string::npos)
      << err;
  EXPECT_EQ(read_file(trash() / "files" / "Highlight.mp4"), "their video");
  EXPECT_NE(read_file(trash() / "info" / "Highlight.mp4.trashinfo").find("Trip/Highlight.mp4"),
            std::string::npos);
  EXPECT_EQ(read_file(out() / "Trip" / "mine.mp4"), std::string(100, 'x'));
}

// In a work folder another account can write, that account swaps the folder of the working
// copies or of the clips files for a link to a folder of its own, or for that folder itself,
// holding things under the project's names: nothing of theirs is removed or moved.
TEST_F(Deletion, AFolderSwappedInASharedWorkFolderTakesNothingOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  TestDb data(work());
  data.add_run();
  fs::permissions(work(), fs::perms::all);
  const fs::path theirs = root() / "theirs";
  const std::string clips_name = std::string(kVideoA) + ".json";
  struct Case {
    const char* folder;
    std::string theirs_inside;  // what the other account keeps under the project's name
  } cases[] = {
      {"media", std::string(kVideoA) + "/proxy.mp4"},
      {"clips", clips_name},
  };
  for (const Case& c : cases) {
    for (Swap how : {Swap::Link, Swap::Theirs}) {
      SCOPED_TRACE(std::string(c.folder) + ", " + swap_name(how));
      write_file(work() / "media" / kVideoA / "proxy.mp4", "the user's copy");
      write_file(work() / "clips" / clips_name, "the user's clips");
      write_file(theirs / c.theirs_inside, "theirs");
      give_to_other_user(theirs);
      const std::set<std::string> their_tree = tree_of(theirs);
      const fs::path where = swap_in(work() / c.folder, theirs, how);
      ::testing::internal::CaptureStderr();
      DeleteReport r = delete_project(run_state_, kVideoA, false);
      std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(tree_of(where), their_tree) << err;
      EXPECT_EQ(read_file(where / c.theirs_inside), "theirs");
      const fs::path away = work() / (std::string(c.folder) + ".away");
      EXPECT_EQ(read_file(away / c.theirs_inside),
                c.folder == std::string("media") ? "the user's copy" : "the user's clips");
      if (c.folder == std::string("media")) {
        EXPECT_EQ(r.copies_freed, 0);
      }
      fs::remove_all(work() / c.folder);
      fs::remove_all(theirs);
      fs::remove_all(away);
      fs::remove_all(work() / "media");
      fs::remove_all(work() / "clips");
    }
  }
}

TEST_F(Deletion, SettingsDatabaseClipsFileAndWorkingCopies) {
  TestDb data(work());
  data.add_run();
  data.add_run({{"file_hash", kVideoB}});
  data.insert("labels", {{"file_hash", kVideoB},
                         {"source_file", "/videos/b.mp4"},
                         {"start_ms", int64_t{0}},
                         {"end_ms", int64_t{1}},
                         {"created_at", "t"}});
  data.insert("source_ranges", {{"file_hash", kVideoA}, {"created_at", "t"}});
  data.insert("source_ranges", {{"file_hash", kVideoB}, {"created_at", "t"}});
  for (const char* hash : {kVideoA, kVideoB}) {
    data.insert("targets", {{"file_hash", hash},
                            {"member_hash", hash},
                            {"t_ms", int64_t{0}},
                            {"box", "[]"},
                            {"class", "person"},
                            {"created_at", "t"}});
  }
  write_file(work() / "settings.json",
             std::string(R"({"hidden_recents":[")") + kVideoA + R"("],"project_names":{")" +
                 kVideoA + R"(":{"name":"Trip","folder":"/o"}},"forgotten":{")" + kVideoA +
                 R"(":{"runs_through":9,"labels_through":0,"at":"x","set_up_again":true}}})");
  write_file(work() / "clips" / (std::string(kVideoA) + ".json"), "first");
  write_file(work() / "media" / kVideoA / "proxy.mp4", std::string(300, 'p'));
  write_file(work() / "cache" / "premade" / kVideoA / "c.mp4", std::string(200, 'c'));
  write_file(work() / "media" / kVideoB / "proxy.mp4", "b");

  DeleteReport r = delete_project(run_state_, kVideoA, false);
  EXPECT_EQ(report(r), Json::parse(R"({"copies_freed":500,"copies_kept":false,"moved_files":0,
      "moved_bytes":0,"left_files":0,"trash_note":null})"));

  Settings settings = load_settings_strict();
  EXPECT_EQ(settings.hidden_recents, std::vector<std::string>{kVideoA});
  EXPECT_EQ(settings.project_names.count(kVideoA), 0u);
  const Forgotten& mark = settings.forgotten.at(kVideoA);
  EXPECT_EQ(mark.runs_through, 9);  // never lowered
  EXPECT_EQ(mark.labels_through, 1);
  EXPECT_FALSE(mark.set_up_again);
  EXPECT_FALSE(mark.at.empty());

  EXPECT_EQ(data.text("SELECT group_concat(file_hash || current) FROM targets ORDER BY id"),
            std::string(kVideoA) + "0," + kVideoB + "1");
  EXPECT_EQ(data.text("SELECT group_concat(file_hash) FROM source_ranges"), kVideoB);

  std::string stamp;
  for (char c : mark.at.substr(0, 19))
    if (std::isalnum(static_cast<unsigned char>(c))) stamp += c;
  std::string aside = std::string(kVideoA) + "-" + stamp + "Z";
  EXPECT_EQ(names_in(work() / "clips" / "deleted"), std::vector<std::string>{aside + ".json"});
  EXPECT_FALSE(present(work() / "media" / kVideoA));
  EXPECT_FALSE(present(work() / "cache" / "premade" / kVideoA));
  EXPECT_TRUE(present(work() / "media" / kVideoB / "proxy.mp4"));

  // Again, after the engine ran and wrote a new clips file: the marks rise, the name is free.
  data.add_run({{"file_hash", kVideoB}});
  write_file(work() / "clips" / (std::string(kVideoA) + ".json"), "second");
  // The same second: the first set-aside name is taken.
  (void)delete_project(run_state_, kVideoA, false);
  Settings again = load_settings_strict();
  EXPECT_EQ(again.forgotten.at(kVideoA).runs_through, 9);
  EXPECT_EQ(again.hidden_recents, std::vector<std::string>{kVideoA});
  auto names = names_in(work() / "clips" / "deleted");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_FALSE(present(work() / "clips" / (std::string(kVideoA) + ".json")));
}

TEST_F(Deletion, AReelTakesAlongTheCopiesOfMembersNothingElseUses) {
  TestDb data(work());
  data.add_run();  // A is used on its own
  std::string reel = data.add_reel("Trip", {{kVideoA, 1000}, {kVideoB, 1000}, {kVideoC, 1000}});
  write_file(work() / "clips" / (std::string(kVideoC) + ".json"), "{}");  // C has clips
  for (const char* hash : {kVideoA, kVideoB, kVideoC})
    write_file(work() / "media" / hash / "proxy.mp4", "p");
  write_file(work() / "media" / reel / "proxy.mp4", "rr");

  DeleteReport r = delete_project(run_state_, reel, false);
  EXPECT_EQ(r.copies_freed, 3);
  EXPECT_FALSE(present(work() / "media" / reel));
  EXPECT_FALSE(present(work() / "media" / kVideoB));
  EXPECT_TRUE(present(work() / "media" / kVideoA));
  EXPECT_TRUE(present(work() / "media" / kVideoC));
}

// Another window's job making the video's preview holds the preview folder's lock: the
// working copies stay while it works, and go once it is done.
TEST_F(Deletion, APreviewMadeInAnotherWindowKeepsTheWorkingCopies) {
  write_file(work() / "settings.json", "{}");
  write_file(work() / "media" / kVideoA / "proxy.mp4", "proxy");
  std::string error;
  std::optional<FileLock> preview =
      FileLock::acquire(work() / "media" / kVideoA / "prepare.lock", error);
  ASSERT_TRUE(preview) << error;
  ::testing::internal::CaptureStderr();
  DeleteReport r = delete_project(run_state_, kVideoA, false);
  EXPECT_TRUE(r.copies_kept);
  EXPECT_EQ(r.copies_freed, 0);
  EXPECT_TRUE(present(work() / "media" / kVideoA / "proxy.mp4"));
  preview.reset();
  r = delete_project(run_state_, kVideoA, false);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.copies_kept);
  EXPECT_FALSE(present(work() / "media" / kVideoA));
}

TEST_F(Deletion, ARunningJobKeepsTheWorkingCopies) {
  write_file(work() / "media" / kVideoA / "proxy.mp4", "p");
  ChildSpec spec;
  spec.argv = {"/bin/sleep", "60"};
  spec.stdout_mode = spec.stderr_mode = OutputMode::Null;
  run_state_.with_slot([&](RunState::Slot& slot) {
    slot.emplace(RunningJob{ChildProcess::start(spec), nullptr, 1, false, false});
  });
  DeleteReport r = delete_project(run_state_, kVideoA, false);
  EXPECT_TRUE(run_state_.cancel());
  EXPECT_TRUE(r.copies_kept);
  EXPECT_EQ(r.copies_freed, 0);
  EXPECT_TRUE(present(work() / "media" / kVideoA / "proxy.mp4"));
}

// On an exFAT stick (no no-replace rename, no hard links), a project folder goes to a Trash on
// the stick in the form that is safe there: the user's own when it is on the stick, else the
// stick's own at its top folder (".Trash-<uid>", made when missing, as desktops keep it) with a
// record of where it came from relative to that folder. Only where no Trash can be made there
// does nothing move, and the report says why instead of nothing. A drive that shows another
// owner than the user (a remote drive showing the remote side's owners) has no Trash of its
// own the desktop would look at: only the user's Trash on it is used. Nor is the user's folder
// in a drive's shared ".Trash" (sticky) used when it shows another owner: the drive's
// ".Trash-<uid>" is, where that one shows the user.
TEST_F(Deletion, OnADriveWithoutTheNoReplaceRenameMadeFilesGoToTheTrashOrTheReportSaysWhy) {
  const std::string uid = std::to_string(::geteuid());
  struct Drive {
    const char* what;
    std::function<std::unique_ptr<FuseMount>(std::string&)> mount;
    bool shows_the_user = true;
    fs::path shared_trash = {};  // the user's folder in the shared ".Trash", never used
  } drives[] = {
      {"an exFAT stick",
       [&](std::string& why) { return FuseMount::exfat(root() / "stick", "022", why); }},
      {"a drive for the user alone, showing another owner",
       [&](std::string& why) {
         return FuseMount::bindfs_for_user_alone(root() / "disk", root() / "stick", why);
       },
       false},
      // Mounted for the user alone, each entry showing its own owner: the shared ".Trash" holds
      // a folder under the user's uid that shows another account as its owner.
      {"a drive for the user alone whose shared .Trash holds the user's folder of another owner",
       [&](std::string& why) {
         const fs::path disk = root() / "shared-trash-disk";
         fs::create_directories(disk / ".Trash" / uid);
         EXPECT_EQ(::chmod((disk / ".Trash").c_str(), 01777), 0);
         EXPECT_EQ(::chown((disk / ".Trash" / uid).c_str(), kOtherUser, kOtherUser), 0);
         EXPECT_EQ(::chmod((disk / ".Trash" / uid).c_str(), 0700), 0);
         return FuseMount::bindfs(disk, root() / "stick", why, {"--no-allow-other"});
       },
       true, root() / "stick" / ".Trash" / uid},
  };
  for (const Drive& drive : drives) {
    SCOPED_TRACE(drive.what);
    std::string why;
    std::unique_ptr<FuseMount> stick = drive.mount(why);
    if (!stick) {
      std::printf("skipped %s: %s\n", drive.what, why.c_str());
      continue;
    }
    const fs::path output = root() / "stick" / "out";
    const fs::path drive_trash = root() / "stick" / (".Trash-" + std::to_string(::geteuid()));
    env_.set("TOVU_OUTPUT_DIR", output.string());
    const Json moved = {{"copies_freed", 0}, {"copies_kept", false}, {"moved_files", 2},
                        {"moved_bytes", 110}, {"left_files", 0},     {"trash_note", nullptr}};
    struct Case {
      const char* what;
      fs::path data;    // XDG_DATA_HOME, where the user's Trash is
      fs::path trash;   // where the folder goes; none: it stays
      bool no_trash_on_stick = false;  // a file where the stick's Trash would be
    } cases[] = {
        {"the user's Trash on the stick", root() / "stick" / "data",
         root() / "stick" / "data" / "Trash"},
        {"the user's Trash on another drive", home() / "data",
         drive.shows_the_user ? drive_trash : fs::path()},
        {"no Trash can be made on the stick", home() / "data", {}, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      env_.set("XDG_DATA_HOME", c.data.string());
      fs::remove(work() / "tovu.db");
      fs::remove(work() / "settings.json");
      fs::remove_all(drive_trash);
      if (c.no_trash_on_stick) write_file(drive_trash, "not a folder");
      TestDb data(work());
      write_file(output / "Trip" / "Highlight.mp4", std::string(100, 'x'));
      write_file(output / "Trip" / "Highlight.srt", std::string(10, 'x'));
      data.add_run({{"cut_path", (output / "Trip" / "Highlight.mp4").string()},
                    {"output_dir", (output / "Trip").string()}});
      ::testing::internal::CaptureStderr();
      Json got = report(delete_project(run_state_, kVideoA, true));
      ::testing::internal::GetCapturedStderr();
      if (!drive.shared_trash.empty())
        EXPECT_EQ(names_in(drive.shared_trash), std::vector<std::string>{});
      if (c.trash.empty()) {
        EXPECT_EQ(got, Json({{"copies_freed", 0}, {"copies_kept", false}, {"moved_files", 0},
                             {"moved_bytes", 0}, {"left_files", 2},
                             {"trash_note",
                              "What it made on a drive without a Trash was left where it is."}}));
        EXPECT_TRUE(present(output / "Trip" / "Highlight.mp4"));
        if (!c.no_trash_on_stick) EXPECT_FALSE(present(drive_trash));
        fs::remove_all(output / "Trip");
        continue;
      }
      EXPECT_EQ(got, moved);
      EXPECT_FALSE(present(output / "Trip"));
      EXPECT_TRUE(present(c.trash / "files" / "Trip" / "Highlight.mp4"));
      const std::string record = read_file(c.trash / "info" / "Trip.trashinfo");
      EXPECT_NE(record.find(c.trash == drive_trash ? "\nPath=out/Trip\n"
                                                   : "\nPath=" + library::trash_path_text(
                                                                      (output / "Trip").string()) +
                                                         "\n"),
                std::string::npos)
          << record;
      fs::remove_all(c.trash);
    }
    fs::remove_all(drive_trash);
    fs::remove_all(output);
  }
}

// Made files on a drive that can only be read (a card's lock switch, a drive the system
// remounted read-only after an error) or that is full stay where they are, and the report says
// which: never that the drive has no Trash.
TEST_F(Deletion, MadeFilesOnAFullOrReadOnlyDriveStayAndTheReportSaysWhy) {
  struct Case {
    const char* name;
    std::string (SmallDrive::*refuse)() const;
    const char* said;
  } cases[] = {
      {"full", &SmallDrive::fill, "What it made on a full drive was left where it is."},
      {"read-only", &SmallDrive::make_read_only,
       "What it made on a drive that can only be read was left where it is."},
  };
  env_.set("XDG_DATA_HOME", (home() / "data").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto drive = SmallDrive::mount(root() / (std::string("small-") + c.name),
                                   "size=4m,nr_inodes=100", why);
    if (!drive) GTEST_SKIP() << why;
    const fs::path output = root() / (std::string("small-") + c.name) / "out";
    env_.set("TOVU_OUTPUT_DIR", output.string());
    fs::remove(work() / "tovu.db");
    fs::remove(work() / "settings.json");
    TestDb data(work());
    write_file(output / "Trip" / "Highlight.mp4", std::string(100, 'x'));
    write_file(output / "Trip" / "Highlight.srt", std::string(10, 'x'));
    data.add_run({{"cut_path", (output / "Trip" / "Highlight.mp4").string()},
                  {"output_dir", (output / "Trip").string()}});
    ASSERT_EQ(((*drive).*c.refuse)(), "");
    ::testing::internal::CaptureStderr();
    Json got = report(delete_project(run_state_, kVideoA, true));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, Json({{"copies_freed", 0}, {"copies_kept", false}, {"moved_files", 0},
                         {"moved_bytes", 0}, {"left_files", 2}, {"trash_note", c.said}}));
    EXPECT_TRUE(present(output / "Trip" / "Highlight.mp4"));
  }
}

// Made files on a stick that is not plugged in (its mount point there, nothing mounted on it)
// stay on the stick, and the report's note says so. They are not counted: which of the files
// the records name are on the stick cannot be seen while it is out.
TEST_F(Deletion, MadeFilesOnAStickNotPluggedInAreSaidToBeLeft) {
  const fs::path stick = root() / "media" / "me" / "STICK";
  fs::create_directories(stick);
  const fs::path output = stick / "Tovu";
  env_.set("TOVU_OUTPUT_DIR", output.string());
  TestDb data(work());
  data.add_run({{"cut_path", (output / "Trip" / "Highlight cut" / "Trip.mp4").string()},
                {"output_dir", (output / "Trip").string()}});
  ::testing::internal::CaptureStderr();
  Json got = report(delete_project(run_state_, kVideoA, true));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, Json({{"copies_freed", 0}, {"copies_kept", false}, {"moved_files", 0},
                       {"moved_bytes", 0}, {"left_files", 0},
                       {"trash_note",
                        "What it made on a drive that is not plugged in was left where it is."}}));
  EXPECT_NE(said.find("Trip.mp4: its drive is not plugged in"), std::string::npos) << said;

  // A made file that is simply gone (deleted by hand) is no file left, and nothing is said.
  env_.set("TOVU_OUTPUT_DIR", out().string());
  data.add_run({{"file_hash", kVideoB},
                 {"cut_path", (out() / "Sea" / "Highlight cut" / "Sea.mp4").string()},
                 {"output_dir", (out() / "Sea").string()}});
  ::testing::internal::CaptureStderr();
  got = report(delete_project(run_state_, kVideoB, true));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(got["left_files"], 0);
  EXPECT_EQ(got["trash_note"], nullptr);
}

// A highlight killed mid-way left its partial render and its claim of the name (locked by no
// one) in the project's folder: they go with the project, which moves whole, and nothing is
// said to be left. A running job's partial (locked) stays, with the folder it is in.
TEST_F(Deletion, WhatADeadJobLeftGoesWithTheProject) {
  TestDb data(work());
  for (bool alive : {false, true}) {
    SCOPED_TRACE(alive ? "a running job's" : "a dead job's");
    const std::string name = alive ? "Sea" : "Trip";
    const fs::path project = out() / name;
    const fs::path cut = made(name + "/Highlight cut/Trip.mp4", 100);
    const fs::path partial = project / "Highlight cut" / ".tovu-partial-1-abcdef-Trip (2).mp4";
    const fs::path claim = project / "Highlight cut" / ".tovu-partial-claim-Trip (2).mp4";
    write_file(partial, "half");
    write_file(claim, "");
    UniqueFd held;
    if (alive) {
      held = UniqueFd(::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    }
    const std::string hash = alive ? kVideoB : kVideoA;
    data.add_run(
        {{"file_hash", hash}, {"cut_path", cut.string()}, {"output_dir", project.string()}});
    ::testing::internal::CaptureStderr();
    DeleteReport r = delete_project(run_state_, hash, true);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.moved_files, 1);
    EXPECT_EQ(r.left_files, 0);
    EXPECT_FALSE(present(cut));
    EXPECT_EQ(present(partial), alive);
    EXPECT_EQ(present(project), alive);
    if (!alive) EXPECT_TRUE(present(trash() / "files" / name / "Highlight cut" / "Trip.mp4"));
  }
}

// A saved clip's files go only as its record names them: a record with the files Tovu wrote
// takes along the editor file it names and leaves a file put in the clip's place; an older record
// takes the clip and its captions, and leaves an editor file beside them, which it never names.
TEST_F(Deletion, SavedClipsTakeOnlyTheFilesTheirRecordsSayTovuWrote) {
  const fs::path clips = out() / "Trip" / "Clips";
  auto written = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return written_json(st);
  };
  const fs::path a = made("Trip/Clips/a.mp4", 40), a_xml = made("Trip/Clips/a.xml", 4);
  const fs::path b = made("Trip/Clips/b.mp4", 50);
  const Json b_written = written(b);
  fs::remove(b);
  write_file(b, "the user's own video");
  const fs::path c = made("Trip/Clips/c.mp4", 60), c_srt = made("Trip/Clips/c.srt", 6);
  write_file(clips / "c.xml", "the user's timeline");
  Json list = {
      {"file_hash", kVideoA},
      {"clips",
       {{{"start_s", 1},
         {"end_s", 4},
         {"saved",
          {{"path", a.string()},
           {"captions", nullptr},
           {"editor", a_xml.string()},
           {"written", {{"path", written(a)}, {"editor", written(a_xml)}}}}}},
        {{"start_s", 5},
         {"end_s", 8},
         {"saved",
          {{"path", b.string()}, {"captions", nullptr}, {"written", {{"path", b_written}}}}}},
        {{"start_s", 9},
         {"end_s", 12},
         {"saved", {{"path", c.string()}, {"captions", c_srt.string()}}}}}}};
  write_file(work() / "clips" / (std::string(kVideoA) + ".json"), list.dump());

  ::testing::internal::CaptureStderr();
  DeleteReport r = delete_project(run_state_, kVideoA, true);
  const std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(r.moved_files, 4);
  EXPECT_EQ(r.left_files, 1);
  EXPECT_EQ(said, "left " + b.string() + ": not the file Tovu wrote there\n");
  EXPECT_EQ(names_in(trash() / "files"),
            (std::vector<std::string>{"a.mp4", "a.xml", "c.mp4", "c.srt"}));
  EXPECT_EQ(names_in(clips), (std::vector<std::string>{"b.mp4", "c.xml"}));
  EXPECT_EQ(read_file(b), "the user's own video");
  EXPECT_EQ(read_file(clips / "c.xml"), "the user's timeline");
}

TEST_F(Deletion, RefusalsChangeNothing) {
  for (const std::string& hash :
       {std::string(), std::string("../a"), std::string("-ab"), std::string("ab\0cd", 5),
        std::string(65, 'a'), std::string("\xff\xfe"),
        std::string(32, 'A') /* kVideoA in upper case */, std::string(32, '0')}) {
    try {
      delete_project(run_state_, hash, true);
      ADD_FAILURE() << hash;
    } catch (const CommandError& e) {
      EXPECT_STREQ(e.what(), "That isn't a project Tovu knows.");
    }
  }
  EXPECT_FALSE(present(work() / "settings.json"));

  // A clips folder that cannot hold the set-aside file: the settings change stays done.
  write_file(work() / "clips" / (std::string(kVideoA) + ".json"), "{}");
  write_file(work() / "clips" / "deleted", "a file");
  try {
    delete_project(run_state_, kVideoA, false);
    ADD_FAILURE();
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Tovu couldn't put its list of clips aside. (", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(load_settings_strict().hidden_recents, std::vector<std::string>{kVideoA});
  EXPECT_TRUE(present(work() / "clips" / (std::string(kVideoA) + ".json")));
}

TEST(TrashPath, EncodesEveryByteButTheUnreservedOnes) {
  EXPECT_EQ(library::trash_path_text("/a b/ü%/x-y_z.~1"), "/a%20b/%C3%BC%25/x-y_z.~1");
}

}  // namespace
}  // namespace tovu::testing

namespace tovu::testing {
namespace {

// A deletion answers without waiting for a job making things in the project's folder: the
// project's own job in this window is asked to stop (its engine clears up what it was writing)
// and the deletion goes on once its runner lets the mark go; a job of the project in another
// window keeps its working copies; a job of another project runs on. Every wait is bounded.
TEST_F(Deletion, AnswersAtOnceWhateverJobRuns) {
  enum class Job { OwnHere, OwnElsewhere, OtherProjectHere };
  struct Case {
    const char* what;
    Job job;
    bool copies_kept;
  };
  const Case cases[] = {
      {"the project's own job in this window", Job::OwnHere, false},
      {"the project's job in another window", Job::OwnElsewhere, true},
      {"another project's job in this window", Job::OtherProjectHere, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunState state;
    write_file(work() / "settings.json", "{}");
    write_file(work() / "media" / kVideoA / "proxy.mp4", "proxy");
    const std::string project = c.job == Job::OtherProjectHere ? kVideoB : kVideoA;
    // The job's mark, held as its runner holds it (for another window: held the same way
    // through a descriptor of its own).
    std::string error;
    std::optional<FileLock> mark = hold_project_folder(project, error);
    ASSERT_TRUE(mark) << error;
    // An engine that clears its partial file when asked to stop.
    const fs::path partial = out() / "Trip" / "Clips" / ".tovu-partial-1-x-a.mp4";
    const fs::path started = root() / "started";
    write_file(partial, "half");
    fs::remove(started);
    ChildSpec spec;
    spec.argv = {"/bin/sh", "-c",
                 "trap 'rm -f \"$0\"; exit 143' TERM; : > \"$1\"; while :; do sleep 1; done",
                 partial.string(), started.string()};
    spec.own_process_group = true;
    spec.stdout_mode = spec.stderr_mode = OutputMode::Null;
    std::thread runner;
    if (c.job != Job::OwnElsewhere) {
      state.with_slot([&](RunState::Slot& slot) {
        slot = RunningJob{ChildProcess::start(spec), std::make_shared<std::atomic<bool>>(false),
                          1, false, false, project};
      });
      // Until the engine has set its trap.
      for (int i = 0; i < 6000 && !present(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(present(started));
    }
    if (c.job == Job::OwnHere) {
      // The runner lets the mark go once the job has left the slot.
      runner = std::thread([&] {
        for (int i = 0; i < 60000; ++i) {
          bool running = state.with_slot([](RunState::Slot& slot) { return slot.has_value(); })
                             .value_or(false);
          if (!running) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        mark.reset();
      });
    }
    auto deleting = std::async(std::launch::async, [&] {
      ::testing::internal::CaptureStderr();
      DeleteReport r = delete_project(state, kVideoA, false);
      ::testing::internal::GetCapturedStderr();
      return r;
    });
    const bool answered = deleting.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!answered) {
      // Let the stuck deletion go before failing.
      state.with_slot([](RunState::Slot& slot) { slot.reset(); });
      mark.reset();
    }
    if (runner.joinable()) runner.join();
    ASSERT_TRUE(answered) << "the deletion waited for the job";
    DeleteReport r = deleting.get();
    EXPECT_EQ(r.copies_kept, c.copies_kept);
    EXPECT_EQ(present(work() / "media" / kVideoA), c.copies_kept);
    const bool stopped = c.job == Job::OwnHere;
    EXPECT_EQ(present(partial), !stopped) << "the engine was not asked to stop";
    EXPECT_EQ(state.with_slot([](RunState::Slot& slot) { return slot.has_value(); }).value_or(true),
              c.job == Job::OtherProjectHere);
    state.with_slot([](RunState::Slot& slot) { slot.reset(); });
    mark.reset();
    fs::remove_all(out());
  }
}

}  // namespace
}  // namespace tovu::testing
