#include "music/music_library.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "lib/opened_folder.hpp"

#include "music/commands.hpp"
#include "support/command_fixture.hpp"
#include "support/processes.hpp"
#include "support/recording_grants.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Music : public testing::Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    app_.grants = grants_;
    app_.resource_dir = root() / "res";
    register_music_commands(app_.dispatcher);
  }
  fs::path builtin() const { return root() / "res" / "music"; }
  fs::path mine() const { return work() / "music"; }
  void index(const std::string& json) { testing::write_file(builtin() / "tracks.json", json); }
  Strings field_of(const Json& list, const char* key) {
    Strings out;
    for (const auto& t : list) out.push_back(t[key]);
    return out;
  }
  Json tracks() {
    Answer a = call("music_tracks", Json::object());
    EXPECT_TRUE(a.ok) << a.error;
    return a.reply.json;
  }
  std::shared_ptr<testing::RecordingGrants> grants_ = std::make_shared<testing::RecordingGrants>();
};

TEST_F(Music, BuiltInTracksComeInIndexOrderThenOwnTracksByTitle) {
  for (const char* f : {"calm.mp3", "drive.ogg", "notes.txt"})
    testing::write_file(builtin() / f, "a");
  fs::create_directories(builtin() / "sub");
  testing::write_file(builtin() / "sub" / "song.mp3", "a");
  index(
      R"({"tracks":[{"file":"drive.ogg","title":"Drive","artist":"Ann","mood":"bright","licence":"CC0","extra":1},
    {"file":"sub/song.mp3","title":"Nested"},{"file":"gone.mp3","title":"Gone"},{"file":"notes.txt","title":"Notes"},
    {"file":"..","title":"Up"},{"file":"calm.mp3","title":"Calm"}]})");
  for (const char* f : {"b.mp3", "A-side_take.mp3", "a.wav", "___.mp3", "Song.MP3", "song.mp4"}) {
    testing::write_file(mine() / f, "a");
  }
  Json list = tracks();
  EXPECT_EQ(field_of(list, "title"),
            (Strings{"Drive", "Calm", "___", "a", "A side take", "b", "Song"}));
  EXPECT_EQ(field_of(list, "id"),
            (Strings{"tovu/drive.ogg", "tovu/calm.mp3", "mine/___.mp3", "mine/a.wav",
                     "mine/A-side_take.mp3", "mine/b.mp3", "mine/Song.MP3"}));
  EXPECT_EQ(
      to_compact(list[0]),
      R"({"id":"tovu/drive.ogg","title":"Drive","artist":"Ann","mood":"bright","licence":"CC0","path":")" +
          (builtin() / "drive.ogg").string() + R"(","mine":false})");
  EXPECT_EQ(to_compact(list[3]),
            R"({"id":"mine/a.wav","title":"a","artist":null,"mood":null,"licence":null,"path":")" +
                (mine() / "a.wav").string() + R"(","mine":true})");
  EXPECT_EQ(grants_->files.count((mine() / "b.mp3").string()), 1u);
  EXPECT_EQ(grants_->files.count((builtin() / "sub" / "song.mp3").string()), 0u);
}

TEST_F(Music, ABrokenIndexGivesNoBuiltInTracksWhileOwnTracksStay) {
  testing::write_file(builtin() / "calm.mp3", "a");
  testing::write_file(mine() / "own.mp3", "a");
  for (const char* broken :
       {R"({"tracks":[],"tracks":[{"file":"calm.mp3","title":"Calm"}]})",
        R"({"tracks":[{"file":"calm.mp3"}]})", R"({"tracks":[{"file":"calm.mp3","title":"C"}]} x)",
        R"({"tracks":[{"file":"calm.mp3","title":5}]})"}) {
    index(broken);
    EXPECT_EQ(field_of(tracks(), "id"), Strings{"mine/own.mp3"}) << broken;
  }
}

TEST_F(Music, AddedMusicIsCopiedUnderAFreeNameAndTitledByIt) {
  testing::write_file(root() / "Theme.mp3", "tune");
  testing::write_file(mine() / "Theme.mp3", "old");
  testing::write_file(mine() / "Theme 2.mp3", "old");
  Answer a = call("add_music", {{"path", "  " + (root() / "Theme.mp3").string() + "\t"}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.reply.json["id"], "mine/Theme 3.mp3");
  EXPECT_EQ(a.reply.json["title"], "Theme 3");
  EXPECT_EQ(a.reply.json["mine"], true);
  EXPECT_EQ(testing::read_file(mine() / "Theme 3.mp3"), "tune");
  EXPECT_EQ(testing::read_file(mine() / "Theme.mp3"), "old");
  EXPECT_EQ(grants_->files.count((mine() / "Theme 3.mp3").string()), 1u);
}

// A name that fills what the drive allows is numbered too: only its stem is cut, at a
// character's edge, so that the number and the extension fit.
TEST_F(Music, ALongNameTakenIsNumberedWithinWhatTheDriveAllows) {
  std::string stem;
  for (int i = 0; i < 83; ++i) stem += "\u6d77";
  const std::string sea = stem;  // 249 bytes
  stem += "ab";                  // with ".mp3", 255 bytes
  const fs::path source = root() / (stem + ".mp3");
  testing::write_file(source, "tune");
  for (const std::string& cut : {stem, sea + " 2", sea + " 3"}) {
    Answer a = call("add_music", {{"path", source.string()}});
    ASSERT_TRUE(a.ok) << a.error;
    const std::string id = a.reply.json["id"];
    EXPECT_EQ(id.substr(0, 5 + cut.size()), "mine/" + cut);
    EXPECT_LE(id.size() - 5, 255u);
    EXPECT_EQ(testing::read_file(mine() / id.substr(5)), "tune");
  }
}

TEST_F(Music, AddingRefusesWhatIsNotMusicMissingOrTooBig) {
  const fs::path exact = root() / "exact.flac", over = root() / "over.flac";
  for (const auto& [path, size] :
       {std::pair{exact, kMaxMusicBytes}, std::pair{over, kMaxMusicBytes + 1}}) {
    std::ofstream(path).close();
    fs::resize_file(path, size);
  }
  EXPECT_TRUE(call("add_music", {{"path", exact.string()}}).ok);
  EXPECT_EQ(fs::file_size(mine() / "exact.flac"), kMaxMusicBytes);
  EXPECT_EQ(error("add_music", {{"path", over.string()}}), "That file is too big to use as music.");
  EXPECT_EQ(error("add_music", {{"path", "/x/song.mp4"}}),
            "Tovu can use MP3, M4A, AAC, WAV, FLAC, OGG or Opus files as music.");
  EXPECT_EQ(error("add_music", {{"path", ""}}),
            "Tovu can use MP3, M4A, AAC, WAV, FLAC, OGG or Opus files as music.");
  EXPECT_EQ(error("add_music", {{"path", (root() / "none.mp3").string()}})
                .rfind("Tovu couldn't open that file. (", 0),
            0u);
  EXPECT_EQ(error("add_music", {{"path", std::string("/a\0b.mp3", 8)}})
                .rfind("Tovu couldn't open that file. (", 0),
            0u);
  EXPECT_FALSE(fs::exists(mine() / "over.flac"));
}

// What is copied is the file that was measured: another file put under its name, or the file
// grown past the limit, after it was measured and before the copy.
TEST_F(Music, TheCopyIsOfTheFileMeasuredAndStopsAtTheLimit) {
  const fs::path song = root() / "song.mp3", big = root() / "big.mp3";
  auto sparse = [](const fs::path& path, uintmax_t size) {
    std::ofstream(path).close();
    fs::resize_file(path, size);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string error;   // empty: added
    uintmax_t size = 0;  // of the copy
  } cases[] = {
      {"another file put in its place", [&] { fs::rename(big, song); }, "", 4},
      {"grown past the limit", [&] { fs::resize_file(song, kMaxMusicBytes + 1); },
       "That file is too big to use as music."},
      {"grown to the limit", [&] { fs::resize_file(song, kMaxMusicBytes); }, "", kMaxMusicBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(mine());
    testing::write_file(song, "tune");
    sparse(big, uintmax_t{260} << 20);
    try {
      MusicTrack track = add_music(app_, song.string(), c.change);
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(track.id, "mine/song.mp3");
    } catch (const CommandError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(mine())) kept.push_back(entry.path());
    if (!c.error.empty()) {
      EXPECT_EQ(kept, std::vector<fs::path>{});
    } else {
      ASSERT_EQ(kept, std::vector<fs::path>{mine() / "song.mp3"});
      EXPECT_EQ(fs::file_size(kept[0]), c.size);
      if (c.size == 4) {
        EXPECT_EQ(testing::read_file(kept[0]), "tune");
      }
    }
  }
}

// A name is claimed when the copy is made there: one taken after the add looked (by another
// add at once) moves the copy on to the next number, and the file there is left alone.
TEST_F(Music, ANameTakenMeanwhileMovesTheCopyOnToTheNextNumber) {
  testing::write_file(root() / "song.mp3", "tune");
  MusicTrack track = add_music(app_, (root() / "song.mp3").string(),
                               [&] { testing::write_file(mine() / "song.mp3", "other add"); });
  EXPECT_EQ(track.id, "mine/song 2.mp3");
  EXPECT_EQ(testing::read_file(mine() / "song.mp3"), "other add");
  EXPECT_EQ(testing::read_file(mine() / "song 2.mp3"), "tune");
}

// A Tovu killed partway through a copy (here by the file size limit, as by kill -9) leaves no
// part of the track under a music name: no broken track is listed, and the next add takes the
// name and clears what the dead copy left.
TEST_F(Music, ACopyKilledPartwayLeavesNoTrackAndNoNameTaken) {
  const fs::path song = root() / "song.mp3";
  std::ofstream(song).close();
  fs::resize_file(song, uintmax_t{8} << 20);
  fs::create_directories(mine());
  ASSERT_TRUE(testing::killed_writing_past(512 << 10, [&] { add_music(app_, song.string()); }))
      << "the copy was not cut short";

  EXPECT_EQ(field_of(tracks(), "id"), Strings{});
  MusicTrack track = add_music(app_, song.string());
  EXPECT_EQ(track.id, "mine/song.mp3");
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(mine())) kept.push_back(entry.path());
  ASSERT_EQ(kept, std::vector<fs::path>{mine() / "song.mp3"});
  EXPECT_EQ(fs::file_size(kept[0]), uintmax_t{8} << 20);
}

// The music folder is the user's: only what an add of Tovu's left behind goes with the next
// add, never a file of the user's whose name merely looks like another writer's leftover (no
// process of that number runs).
TEST_F(Music, TheUsersOwnFilesInTheMusicFolderStayWhateverTheirNames) {
  const Strings names = {"Album.part-999999999-1", "mix.mp3.editing-999999999"};
  for (const std::string& name : names) testing::write_file(mine() / name, "mine");
  testing::write_file(root() / "song.mp3", "a");
  ASSERT_EQ(add_music(app_, (root() / "song.mp3").string()).id, "mine/song.mp3");
  for (const std::string& name : names) EXPECT_EQ(testing::read_file(mine() / name), "mine") << name;
}

// The chosen file is reached by walking its path: a link the user made in their own folder is
// followed, one in a folder another account can change (or another account's own link there)
// is not, so a name put in a shared folder never copies a private recording into Tovu's music.
TEST_F(Music, AddingFollowsOnlyLinksNoOtherAccountCouldHavePut) {
  ::chmod(root().c_str(), 0755);
  testing::write_file(root() / "private" / "voice memo.m4a", "private");
  fs::create_symlink(root() / "private" / "voice memo.m4a", root() / "own link.m4a");
  fs::create_directories(root() / "shared");
  ::chmod((root() / "shared").c_str(), 01777);
  const fs::path planted = root() / "shared" / "song.m4a";
  fs::create_symlink(root() / "private" / "voice memo.m4a", planted);
  fs::create_directories(root() / "open");
  ::chmod((root() / "open").c_str(), 0777);
  fs::create_symlink(root() / "private" / "voice memo.m4a", root() / "open" / "tune.m4a");
  const bool as_root = ::geteuid() == 0;
  if (as_root) ASSERT_EQ(::lchown(planted.c_str(), 4242, 4242), 0);

  Answer own = call("add_music", {{"path", (root() / "own link.m4a").string()}});
  ASSERT_TRUE(own.ok) << own.error;
  EXPECT_EQ(testing::read_file(mine() / "own link.m4a"), "private");
  std::vector<fs::path> refused = {root() / "open" / "tune.m4a"};
  if (as_root) refused.push_back(planted);
  for (const fs::path& path : refused) {
    EXPECT_EQ(error("add_music", {{"path", path.string()}}), kChangeableRoute) << path;
    EXPECT_FALSE(fs::exists(mine() / path.filename())) << path;
  }
}

TEST_F(Music, OnlyOwnTracksAreRemovedAndARemovedTracksFileIsGone) {
  testing::write_file(mine() / "own.mp3", "a");
  testing::write_file(work() / "x.mp3", "keep");
  fs::create_directories(mine() / "sub");
  EXPECT_EQ(call("remove_music", {{"id", "mine/own.mp3"}}).reply.json, Json(nullptr));
  EXPECT_FALSE(fs::exists(mine() / "own.mp3"));
  EXPECT_TRUE(call("remove_music", {{"id", "mine/own.mp3"}}).ok);
  for (const char* id :
       {"mine/", "mine/../x.mp3", "mine/a\\b.mp3", "tovu/x.mp3", "mine/..", "mine/.", "x"}) {
    EXPECT_EQ(error("remove_music", {{"id", id}}), "Only music you added can be removed.") << id;
  }
  EXPECT_EQ(
      error("remove_music", {{"id", "mine/sub"}}).rfind("Tovu couldn't remove that track. (", 0),
      0u);
  EXPECT_TRUE(fs::exists(work() / "x.mp3"));
}

}  // namespace
}  // namespace tovu
