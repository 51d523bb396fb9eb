// Stored paths following moved folders: which project a made item belongs to, what a stored
// text becomes, and the search and rewrite of the database's three path columns.
#include "library/stored_paths.hpp"

#include <unistd.h>

#include "clips/clips_file.hpp"
#include "command/command.hpp"
#include "cuts/cuts_fixture.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "support/fuse_mount.hpp"

namespace tovu::testing {
namespace {

using library::project_folder_of;
using library::rebase_stored_path;

// Covers two kinds of work on stored paths. The pure decisions take one path and answer with a
// folder or a new text, or with nullopt when the path is not concerned. The bulk steps come in
// pairs over the database and the clips files: the find functions take a fragment in any case and
// return whole stored texts, and the rewrite functions take pairs of old and new text and match
// the old one exactly. A rewrite that fails partway has to leave the earlier state behind, so both
// stores are also tested with a forced failure.
class StoredPaths : public CutCommands {
 protected:
  // Expected paths are built on the resolved folder, because a link somewhere above it would make
  // their text differ from results that are judged by where they lead.
  fs::path output() { return *resolved_path(out()); }
};

// Only two shapes give a project: an existing file inside a subfolder such as Stills, and the
// project folder itself directly under the output folder. A file lying loose in the project or in
// a subfolder of another name belongs to none, and neither does one that is gone.
TEST_F(StoredPaths, MadeItemsBelongToTheProjectFolderThatHoldsThem) {
  const fs::path o = output();
  write_file(o / "Trip" / "Stills" / "a.jpg", "j");
  write_file(o / "Trip" / "a.jpg", "j");
  write_file(o / "Trip" / "Other" / "a.jpg", "j");
  // Linked holds nothing but a link named Clips, so a check that followed links would take it for
  // a project.
  fs::create_directories(o / "Linked");
  fs::create_directory_symlink(o / "Trip" / "Stills", o / "Linked" / "Clips");
  // The parent is called Stills here too, but it lies outside the output folder, so the name alone
  // must not be enough.
  write_file(root() / "elsewhere" / "Stills" / "b.jpg", "j");
  struct Case {
    fs::path item;
    bool folder;
    // nullopt means that the item belongs to no project.
    std::optional<fs::path> project;
  } cases[] = {
      {o / "Trip" / "Stills" / "a.jpg", false, o / "Trip"},
      {o / "Trip" / "a.jpg", false, std::nullopt},
      {o / "Trip" / "Other" / "a.jpg", false, std::nullopt},
      {o / "Trip", true, o / "Trip"},
      {o / "Trip" / "Stills", true, std::nullopt},
      {o / "Linked", true, std::nullopt},  // a link to a subfolder is not one
      {o, true, std::nullopt},
      {o / "Trip" / "Stills" / "gone.jpg", false, std::nullopt},
      {root() / "elsewhere" / "Stills" / "b.jpg", false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(project_folder_of(c.item, c.folder, o), c.project) << c.item;
}

// A stored path that still exists is resolved before it is compared, while one that is gone can
// only be compared as text. The cases therefore mix one real file, reached directly and through a
// link, with names that were never created.
TEST_F(StoredPaths, StoredTextsFollowTheirFolder) {
  const fs::path o = output();
  const fs::path old_folder = o / "Trip";
  const fs::path new_folder = o / "Beach";
  write_file(old_folder / "Highlight cut" / "Trip.mp4", "v");
  fs::create_directory_symlink(old_folder, o / "via-link");
  fs::create_directories(o / "trip");  // another project's, on a drive that keeps case apart
  const std::string old_text = old_folder.string();
  // Two cases guard the edge of the folder name: Tripx/a.mp4 begins with the letters of Trip but
  // has no separator after them, and the relative Trip/a.mp4 names no place under the output
  // folder. Both must stay as they are.
  struct Case {
    std::string stored;
    // nullopt means the text is not of the old folder and is to be left alone, which differs from
    // a move that yields the same text.
    std::optional<std::string> moved;
  } cases[] = {
      {old_text + "/Highlight cut/Trip.mp4", (new_folder / "Highlight cut" / "Trip.mp4").string()},
      {(o / "via-link" / "Highlight cut" / "Trip.mp4").string(),
       (new_folder / "Highlight cut" / "Trip.mp4").string()},  // by where it leads
      {old_text, new_folder.string()},
      // Gone: judged by the text, "\" as a separator, the rest as stored.
      {old_text + "\\Stills\\Gone_still1.jpg", (new_folder / "Stills\\Gone_still1.jpg").string()},
      {old_text + "/", new_folder.string()},
      // Here case keeps names apart: another spelling is another folder, there or not.
      {o.string() + "/trip/Stills/Gone_still1.jpg", std::nullopt},
      {o.string() + "/TRIP/Stills/Gone_still1.jpg", std::nullopt},
      {old_text + "x/a.mp4", std::nullopt},
      {"Trip/a.mp4", std::nullopt},
      {(o / "Other" / "a.mp4").string(), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rebase_stored_path(c.stored, old_folder, new_folder), c.moved) << c.stored;
}

// On a drive that folds case a gone file's text in another spelling of its folder's name, beyond
// ASCII too, is of that folder; a name that only the full fold makes alike is not.
TEST_F(StoredPaths, OnADriveThatFoldsCaseAGoneTextFollowsItsFolderInAnySpelling) {
  const fs::path at = root() / "stick";
  std::string why;
  // An exFAT volume is mounted because the temporary folder's own file system may keep case apart.
  // Without a mount the test is skipped, and why carries the reason.
  std::unique_ptr<FuseMount> mount = FuseMount::exfat(at, "022", why);
  if (!mount) GTEST_SKIP() << why;
  const fs::path old_folder = at / "\u00dcber \u03bf\u03b4\u03bf\u03c3";
  const fs::path new_folder = at / "Beach";
  // Only the folders are made. The still itself is never written, so the texts below go through
  // the comparison for files that are gone.
  fs::create_directories(old_folder / "Stills");
  const std::string gone = "/Stills/a_still1.jpg";
  // Every letter of the folder name is in the opposite case, Greek ones included, yet the result
  // carries the new folder's spelling and the unchanged rest.
  EXPECT_EQ(rebase_stored_path(at.string() + "/\u00fcBER \u039f\u0394\u039f\u03a3" + gone,
                               old_folder, new_folder),
            new_folder.string() + gone);
  // The added x makes this a longer name, so a match on the beginning of the name must not count.
  EXPECT_EQ(rebase_stored_path(at.string() + "/\u00dcber \u03bf\u03b4\u03bf\u03c3x" + gone,
                               old_folder, new_folder),
            std::nullopt);
}

TEST_F(StoredPaths, TheDatabaseSearchAndRewrite) {
  TestDb& data = make_db();
  // The two columns spell the folder differently, Trip and trip, which lets one run show both the
  // search in any case and the exact rewrite.
  int64_t run = data.add_run({{"cut_path", std::string("/out/Trip/Highlight cut/Trip.mp4")},
                              {"output_dir", std::string("/out/trip")}});
  data.add_still(run, {{"output_path", std::string("/out/Trip/Stills/Trip_still1.jpg")}});
  data.add_run({{"cut_path", std::string("/out/Other/x.mp4")}});
  data.add_run({{"cut_path", std::string("/out/\u00dcBER/Highlight cut/\u039f\u0394\u039f\u03a3.mp4")}});
  EXPECT_EQ(library::find_paths_in_database(data.open(), "tRiP"),
            (std::set<std::string>{"/out/Trip/Highlight cut/Trip.mp4",
                                   "/out/Trip/Stills/Trip_still1.jpg", "/out/trip"}));
  // Letters beyond ASCII are found in any case, by the one fold the clips files are searched by.
  for (const char* needle : {"\u00fcber", "\u03bf\u03b4\u03bf\u03c3"})
    EXPECT_EQ(library::find_paths_in_database(data.open(), needle),
              (std::set<std::string>{"/out/\u00dcBER/Highlight cut/\u039f\u0394\u039f\u03a3.mp4"}))
        << needle;
  // nullopt means success; on failure the error text comes back instead.
  EXPECT_EQ(library::rewrite_paths_in_database(
                data.open(),
                {{"/out/trip", "/out/Beach"}, {"/out/Trip/Stills/Trip_still1.jpg", "/b/s.jpg"}}),
            std::nullopt);
  EXPECT_EQ(data.text("SELECT output_dir FROM runs WHERE id = " + std::to_string(run)),
            "/out/Beach");
  EXPECT_EQ(data.text("SELECT output_path FROM stills"), "/b/s.jpg");
  // Still the old text: /out/trip is neither applied as a folder prefix nor matched in another
  // case.
  EXPECT_EQ(data.text("SELECT cut_path FROM runs WHERE id = " + std::to_string(run)),
            "/out/Trip/Highlight cut/Trip.mp4");

  // Without stills, runs are still searched and rewritten.
  data.exec("DROP TABLE stills");
  EXPECT_EQ(library::find_paths_in_database(data.open(), "other"),
            (std::set<std::string>{"/out/Other/x.mp4"}));
  EXPECT_EQ(library::rewrite_paths_in_database(data.open(), {{"/out/Other/x.mp4", "/o/y.mp4"}}),
            std::nullopt);
  EXPECT_TRUE(data.integer("SELECT COUNT(*) FROM runs WHERE cut_path = '/o/y.mp4'") == 1);

  // A failing statement rolls the whole rewrite back.
  data.exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF output_dir ON runs BEGIN SELECT RAISE(ABORT, 'no'); "
      "END");
  // The first pair alone would succeed, since the trigger watches only output_dir. The second
  // touches output_dir, which holds /out/Beach since the earlier rewrite, and is refused, so an
  // equal snapshot shows that the cut_path change was undone as well.
  std::string before = data.snapshot();
  EXPECT_EQ(library::rewrite_paths_in_database(
                data.open(), {{"/o/y.mp4", "/o/z.mp4"}, {"/out/Beach", "/out/Sea"}}),
            "no");
  EXPECT_EQ(data.snapshot(), before);
}

TEST_F(StoredPaths, ClipsFilesFollowByExactText) {
  const std::string clip = "/out/Trip/Clips/a.mp4";
  // The same path appears once as a value and once as a member name, with a value in another case
  // behind that name. Only the first of the three may be rewritten.
  const std::string kept = R"({"clips":[{"saved":{"path":"/out/Trip/Clips/a.mp4"}}],)"
                           R"("/out/Trip/Clips/a.mp4":"/OUT/trip/Clips/a.mp4"})";
  write_file(work() / "clips" / "deleted" / "h1.json", kept);
  write_file(work() / "clips" / "h2.json", R"({"sources":["/out/Trip/Clips/a.mp4"]})");
  write_file(work() / "clips" / "h3.json", R"({"sources":["/elsewhere/b.mp4"]})");
  // Not a .json file, so it is neither searched nor changed although its text matches.
  write_file(work() / "clips" / "h4.txt", R"(["/out/Trip/Clips/a.mp4"])");
  write_file(work() / "clips" / "broken.json", "/out/Trip/{");

  // The deleted folder comes first, and the order of the saved entries checked below follows from
  // it.
  const auto folders = library::clip_list_folders();
  EXPECT_EQ(folders, (std::vector<fs::path>{work() / "clips" / "deleted", work() / "clips"}));
  EXPECT_EQ(library::find_paths_in_clip_lists(folders, "TRIP"),
            (std::set<std::string>{"/OUT/trip/Clips/a.mp4", clip}));

  const library::PathRewrites rewrites = {{clip, "/out/Beach/a.mp4"}};
  library::SavedClipLists saved = library::rewrite_clip_lists(folders, rewrites);
  // Only h1 and h2 held the exact text. Files without a match are not written and get no entry,
  // and broken.json is passed over without failing the call.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].path, work() / "clips" / "deleted" / "h1.json");
  EXPECT_EQ(saved[0].before, kept);
  Json first = parse_json(*read_file_text(saved[0].path)).root;
  EXPECT_EQ(first["clips"][0]["saved"]["path"], "/out/Beach/a.mp4");
  EXPECT_EQ(first[clip], "/OUT/trip/Clips/a.mp4");  // member names and other texts stay
  EXPECT_EQ(parse_json(*read_file_text(work() / "clips" / "h2.json")).root["sources"][0],
            "/out/Beach/a.mp4");
  EXPECT_EQ(read_file_text(work() / "clips" / "h3.json"), R"({"sources":["/elsewhere/b.mp4"]})");
  EXPECT_EQ(read_file_text(work() / "clips" / "h4.txt"), R"(["/out/Trip/Clips/a.mp4"])");

  // Putting back restores the saved text byte for byte, not merely equal JSON.
  library::put_back_clip_lists(saved, rewrites);
  EXPECT_EQ(read_file_text(saved[0].path), kept);
  EXPECT_EQ(read_file_text(work() / "clips" / "h2.json"),
            R"({"sources":["/out/Trip/Clips/a.mp4"]})");
}

TEST_F(StoredPaths, AFailedClipsWritePutsBackWhatWasRewritten) {
  const std::string before = R"({"sources":["/out/Trip/a.mp4"]})";
  // The file that fails sits between two others by name, so walking the folder in name order or in
  // reverse leaves one file already rewritten when the failure comes.
  for (const char* name : {"a.json", "b.json", "c.json"})
    write_file(work() / "clips" / name, before);
  // A folder where b.json's temporary file goes makes its write fail.
  fs::create_directories(work() / "clips" / ("b.json.editing-" + std::to_string(::getpid())) / "x");
  try {
    library::rewrite_clip_lists(library::clip_list_folders(), {{"/out/Trip/a.mp4", "/n/a.mp4"}});
    // Not fatal, so the files are still compared below if no error was thrown.
    ADD_FAILURE() << "the rewrite should have failed";
  } catch (const CommandError& e) {
    // Only the beginning is compared, because the reason in brackets depends on the system.
    EXPECT_TRUE(std::string(e.what()).starts_with("Tovu couldn't update its list of clips. ("))
        << e.what();
  }
  for (const char* name : {"a.json", "b.json", "c.json"})
    EXPECT_EQ(read_file_text(work() / "clips" / name), before) << name;
}

}  // namespace
}  // namespace tovu::testing
