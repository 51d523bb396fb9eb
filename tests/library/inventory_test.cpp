// The inventory of what was made for which project, from engine databases and clips files.
#include "library/inventory.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "command/command.hpp"
#include "folders/app_db.hpp"

#include "support/db_fixture.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {
namespace {

using library::inventory_project_files;
using library::InventoryItem;

// Flattens each item to one string of hash, space and path, with a slash after folders, so a
// single vector comparison checks owner, kind and order together: a folder /out/Trip owned by h
// becomes "h /out/Trip/".
std::vector<std::string> listed(const std::vector<InventoryItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items)
    out.push_back(i.file_hash + " " + i.path.string() + (i.is_folder ? "/" : ""));
  return out;
}

std::vector<std::string> listed(const std::vector<fs::path>& paths) {
  return {paths.begin(), paths.end()};
}

class Inventory : public TempEnvTest {
 protected:
  void clips(const std::string& name, const std::string& text, bool set_aside = false) {
    // Appending an empty path component adds no more than a separator, so one expression serves
    // both clips/name and clips/deleted/name.
    write_file(work() / "clips" / (set_aside ? "deleted" : "") / name, text);
  }
};

// Items follow the clips in order, and within a clip the video comes before its captions or editor
// file. A clip without "saved" and a null "captions" add nothing. /o/1.mp4 appears under both c1
// and c2, because a path shared by two projects is kept once for each.
TEST_F(Inventory, ClipsFilesAloneBeforeTheEngineEverRan) {
  clips("c1.json",
        R"({"file_hash":"c1","sources":["/v/c.mp4"],"clips":[
          {"start_s":1,"end_s":4,"saved":{"path":"/o/1.mp4"}},
          {"start_s":5,"end_s":8},
          {"start_s":9,"end_s":12,"saved":{"path":"/o/2.mp4","captions":"/o/2.ass"}},
          {"start_s":13,"end_s":16,"saved":{"path":"/o/3.mp4","captions":null,"editor":"/o/3.xml",
            "written":{"path":{"device":1,"inode":2,"size":3,"mtime_ns":4}}}}]})");
  clips(
      "c2-20260501T093000Z.json",
      R"({"file_hash":"c2","sources":["/v/d.mp4"],"clips":[{"start_s":1,"end_s":4,"saved":{"path":"/o/1.mp4"}}]})",
      true);
  // The upper-case extension keeps this file out: were it read, "c3 /o/3.mp4" would join the
  // expected items.
  clips("c3.JSON",
        R"({"file_hash":"c3","clips":[{"start_s":1,"end_s":2,"saved":{"path":"/o/3.mp4"}}]})");
  // Unparsable JSON is passed over and does not fail the whole inventory.
  clips("broken.json", "{");
  auto inventory = inventory_project_files();
  EXPECT_EQ(listed(inventory.items),
            (std::vector<std::string>{"c1 /o/1.mp4", "c1 /o/2.mp4", "c1 /o/2.ass", "c1 /o/3.mp4",
                                      "c1 /o/3.xml", "c2 /o/1.mp4"}));
  // What a record says Tovu wrote goes along; an older record says nothing, and a file the
  // notes leave out is no file Tovu is known to have written.
  EXPECT_FALSE(inventory.items[0].written);
  // Index 3 is /o/3.mp4, whose notes sit under the same key, "path", as the file itself in
  // "saved".
  EXPECT_EQ(inventory.items[3].written,
            Json::parse(R"({"device":1,"inode":2,"size":3,"mtime_ns":4})"));
  // Index 4 is /o/3.xml, saved under "editor"; "written" has no such key, so the value stays null.
  EXPECT_EQ(inventory.items[4].written, Json());
  EXPECT_EQ(listed(inventory.sources), (std::vector<std::string>{"/v/c.mp4", "/v/d.mp4"}));
}

TEST_F(Inventory, RunOutputsStillsAndEverySourceColumn) {
  for (int level : {2, kNewestSchemaLevel}) {
    SCOPED_TRACE(level);
    // Each pass needs an empty work folder, or the second would find the first one's database.
    fs::remove_all(work());
    TestDb data(work(), level);
    int64_t run =
        data.add_run({{"cut_path", "/out/Trip/Highlight.mp4"}, {"output_dir", "/out/Trip"}});
    // A cut path of spaces and an empty folder name give no items, yet the run's source is still
    // expected below.
    data.add_run({{"file_hash", kVideoB}, {"cut_path", "  "}, {"output_dir", std::string()}});
    // With no extension to replace, the subtitle path is the cut path plus .srt, and without an
    // output_dir no folder is listed.
    data.add_run({{"file_hash", kVideoC}, {"cut_path", "/out/bare"}});
    data.add_still(run, {{"output_path", "/out/Trip/still 1.jpg"}});
    data.add_still(run);
    data.insert("labels", {{"file_hash", kVideoB},
                           {"source_file", "/videos/label.mp4"},
                           {"start_ms", int64_t{0}},
                           {"end_ms", int64_t{1}},
                           {"created_at", "t"}});
    std::vector<std::string> sources = {
        "/videos/" + std::string(kVideoA) + ".mp4", "/videos/" + std::string(kVideoB) + ".mp4",
        "/videos/" + std::string(kVideoC) + ".mp4", "/videos/label.mp4"};
    if (level >= 3) {
      data.add_reel("Trip", {{kVideoA, 1000}});
      data.insert("opened", {{"file_hash", kVideoC},
                             {"source_file", "/videos/opened.mp4"},
                             {"first_opened_at", "t"},
                             {"last_opened_at", "t"}});
      // The reel repeats kVideoA's source, and the list keeps duplicates: four sources at level 2,
      // six once this block runs.
      sources.push_back("/videos/" + std::string(kVideoA) + ".mp4");
      sources.push_back("/videos/opened.mp4");
    }
    auto inventory = inventory_project_files();
    std::string a = kVideoA, c = kVideoC;
    EXPECT_EQ(listed(inventory.items),
              (std::vector<std::string>{
                  a + " /out/Trip/Highlight.srt", a + " /out/Trip/Highlight.mp4", a + " /out/Trip/",
                  c + " /out/bare.srt", c + " /out/bare", a + " /out/Trip/still 1.jpg"}));
    EXPECT_EQ(listed(inventory.sources), sources);
  }
}

// Another writer keeps the database busy past the wait: the inventory is not taken without the
// database's files and sources (a deletion would then take another project's source for none).
TEST_F(Inventory, ABusyDatabaseFailsTheInventoryRatherThanLeavingItsFilesOut) {
  TestDb data(work());
  data.add_run({{"cut_path", "/out/Trip/Highlight.mp4"}});
  data.exec("BEGIN EXCLUSIVE");
  std::optional<library::ProjectInventory> inventory;
  std::string failure;
  // The inventory runs on its own thread because this one must hold the lock and later release it.
  // CommandError is caught inside, since an exception leaving a thread's function ends the
  // process.
  std::thread taking([&] {
    try {
      inventory = inventory_project_files();
    } catch (const CommandError& e) {
      failure = e.what();
    }
  });
  // Sleeping less than the wait would let the inventory simply succeed after the commit; a longer
  // wait needs a longer sleep here.
  std::this_thread::sleep_for(std::chrono::milliseconds(5600));  // past the wait (5 s)
  data.exec("COMMIT");
  // The thread writes inventory and failure without a mutex, so they may be read only after this
  // join.
  taking.join();
  // Either outcome passes, a full inventory or the busy error; an inventory with no items or
  // sources does not.
  if (inventory) {
    EXPECT_FALSE(inventory->sources.empty());
    EXPECT_FALSE(inventory->items.empty());
  } else {
    EXPECT_EQ(failure, kDatabaseBusy);
  }
}

}  // namespace
}  // namespace tovu::testing
