#include "shell/local_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/temp_env.hpp"

namespace tovu::shell {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// "/local" + the path with each character that is not plain percent-encoded.
std::string url_of(const fs::path& path) { return "/local" + path.string(); }

class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::canonical(dir_.path());
    fs::create_directories(base_ / "media" / "abc");
    write_file(base_ / "media" / "abc" / "proxy.mp4", "video");
    write_file(base_ / "secret.txt", "secret");
    write_file(base_ / "logo.png", "logo");
    write_file(base_ / "other.png", "other");
    write_file(base_ / "media" / "page.html", "<script>invoke('settings')</script>");
    write_file(base_ / "media" / "drawing.svg", "<svg onload='alert(1)'/>");
    write_file(base_ / "media" / "peaks.json", "[]");
    fs::create_symlink(base_ / "secret.txt", base_ / "media" / "out-link.txt");
    fs::create_symlink(base_ / "media" / "abc" / "proxy.mp4", base_ / "media" / "in-link.mp4");
    fs::create_symlink(base_ / "media", base_ / "linked-media");
    ASSERT_FALSE(grants_.allow_tree(base_ / "media"));
    ASSERT_FALSE(grants_.allow_file(base_ / "logo.png"));
  }
  testing::TempDir dir_;
  fs::path base_;
  WindowGrants grants_;
};

TEST_F(LocalFiles, ServesOnlyWhatIsGranted) {
  EXPECT_EQ(grants_.resolve(url_of(base_ / "media/abc/proxy.mp4")), base_ / "media/abc/proxy.mp4");
  EXPECT_EQ(grants_.resolve(url_of(base_ / "logo.png")), base_ / "logo.png");
  EXPECT_EQ(grants_.resolve(url_of(base_ / "media/in-link.mp4")), base_ / "media/abc/proxy.mp4");
  std::string media = url_of(base_ / "media");
  struct Case {
    std::string url;
    const char* why;
  } refused[] = {
      {"/local/etc/passwd", "outside every grant"},
      {url_of(base_ / "other.png"), "a neighbour of a granted file"},
      {url_of(base_ / "secret.txt"), "beside the granted folder"},
      {media + "/out-link.txt", "a link inside the grant that leads out"},
      {media + "/../secret.txt", "a parent step"},
      {media + "/%2e%2e/secret.txt", "an encoded parent step"},
      {media + "%2F..%2Fsecret.txt", "encoded separators"},
      {media + "/abc%2Fproxy.mp4", "an encoded separator inside the grant"},
      {media + "/abc%2fproxy.mp4", "an encoded separator in lower case"},
      {media + "/page.html", "a page, which would run under our origin"},
      {media + "/drawing.svg", "a drawing that can hold script"},
      {media + "/peaks.json", "a file the interface does not play or show"},
      {media + "/./abc/proxy.mp4", "a current-folder step"},
      {media + "/abc/proxy.mp4%00.png", "an encoded NUL"},
      {media + "/abc/proxy.mp4%2", "a broken escape"},
      {media + "/abc", "a folder"},
      {media + "/abc/missing.mp4", "nothing there"},
      {"/assets/index.js", "not a local address"},
  };
  for (const auto& c : refused) EXPECT_FALSE(grants_.resolve(c.url)) << c.why << ": " << c.url;
}

TEST_F(LocalFiles, GrantsThroughALinkCoverTheTarget) {
  WindowGrants grants;
  ASSERT_FALSE(grants.allow_tree(base_ / "linked-media"));
  EXPECT_EQ(grants.resolve(url_of(base_ / "media/abc/proxy.mp4")), base_ / "media/abc/proxy.mp4");
  EXPECT_EQ(grants.resolve(url_of(base_ / "linked-media/abc/proxy.mp4")),
            base_ / "media/abc/proxy.mp4");
  EXPECT_FALSE(grants.resolve(url_of(base_ / "secret.txt")));
}

// A grant is the place its path led to when it was made: a link put later where a granted path
// led, folder or file, makes nothing else servable.
TEST_F(LocalFiles, ALinkMadeAfterTheGrantDoesNotWidenIt) {
  WindowGrants grants;
  ASSERT_FALSE(grants.allow_tree(base_ / "later"));
  ASSERT_FALSE(grants.allow_file(base_ / "poster.png"));
  fs::create_symlink(base_, base_ / "later");
  fs::create_symlink(base_ / "other.png", base_ / "poster.png");
  EXPECT_FALSE(grants.resolve(url_of(base_ / "later/other.png")));
  EXPECT_FALSE(grants.resolve(url_of(base_ / "poster.png")));
  // What was granted before it existed is served once it is there.
  fs::remove(base_ / "later");
  fs::create_directories(base_ / "later" / "cuts");
  write_file(base_ / "later" / "cuts" / "made.mp4", "cut");
  EXPECT_EQ(grants.resolve(url_of(base_ / "later/cuts/made.mp4")), base_ / "later/cuts/made.mp4");
}

// A hard link is the file it names, wherever its other names are: one in a granted folder is
// served only when that very file was granted, whatever the path asked for.
TEST_F(LocalFiles, AHardLinkIsServedOnlyWhenItsFileWasGranted) {
  write_file(base_ / "private.mp4", "outside");
  fs::create_hard_link(base_ / "private.mp4", base_ / "media" / "abc" / "looks-like-a-proxy.mp4");
  EXPECT_FALSE(grants_.resolve(url_of(base_ / "media/abc/looks-like-a-proxy.mp4")));
  struct stat linked {};
  ASSERT_EQ(::lstat((base_ / "media/abc/looks-like-a-proxy.mp4").c_str(), &linked), 0);
  EXPECT_FALSE(grants_.admits(base_ / "media/abc/looks-like-a-proxy.mp4", linked));

  // A granted picture that has a second name keeps being served, under either name.
  fs::create_hard_link(base_ / "logo.png", base_ / "media" / "logo-too.png");
  EXPECT_EQ(grants_.resolve(url_of(base_ / "logo.png")), base_ / "logo.png");
  EXPECT_EQ(grants_.resolve(url_of(base_ / "media/logo-too.png")), base_ / "media/logo-too.png");
  // One granted after it gained a second name as well.
  write_file(base_ / "song.m4a", "song");
  fs::create_hard_link(base_ / "song.m4a", base_ / "song-copy.m4a");
  ASSERT_FALSE(grants_.allow_file(base_ / "song.m4a"));
  EXPECT_EQ(grants_.resolve(url_of(base_ / "song.m4a")), base_ / "song.m4a");
  // The granted name now leads to another file that has other names: not served.
  fs::remove(base_ / "song.m4a");
  fs::create_hard_link(base_ / "private.mp4", base_ / "song.m4a");
  EXPECT_FALSE(grants_.resolve(url_of(base_ / "song.m4a")));
}

// The name asked for changes between the look at it and the open: the file, or a folder on
// its way, becomes a link to a private file, or the file becomes a second name of one. What is
// served is the file that was checked, or nothing.
TEST_F(LocalFiles, ServesTheFileThatWasCheckedOrNothing) {
  write_file(base_ / "private" / "proxy.mp4", "private video");
  const fs::path proxy = base_ / "media" / "abc" / "proxy.mp4";
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"the file a link out",
       [&] {
         fs::rename(proxy, base_ / "kept.mp4");
         fs::create_symlink(base_ / "private" / "proxy.mp4", proxy);
       }},
      {"its folder a link out",
       [&] {
         fs::rename(base_ / "media" / "abc", base_ / "kept");
         fs::create_symlink(base_ / "private", base_ / "media" / "abc");
       }},
      {"the file a second name of a private one",
       [&] {
         fs::rename(proxy, base_ / "kept.mp4");
         fs::create_hard_link(base_ / "private" / "proxy.mp4", proxy);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    if (fs::is_symlink(base_ / "media" / "abc")) fs::remove(base_ / "media" / "abc");
    if (fs::exists(base_ / "kept")) fs::rename(base_ / "kept", base_ / "media" / "abc");
    fs::remove(proxy, ignored);  // a name only, whatever it is
    fs::remove(base_ / "kept.mp4", ignored);
    write_file(proxy, "video");
    auto served = grants_.open(url_of(proxy), c.change);
    if (!served) continue;
    std::string bytes(64, '\0');
    bytes.resize(static_cast<size_t>(std::max<ssize_t>(
        0, ::pread(served->file.fd.get(), bytes.data(), bytes.size(), 0))));
    EXPECT_EQ(bytes, "video");
  }
  EXPECT_EQ(testing::read_file(base_ / "private" / "proxy.mp4"), "private video");
}

// In an output folder another account can change, that account puts its own project folder
// where the user's was, with links to the user's private files under the names a result
// stores. A grant is of what its path reaches without such a link: none of them is granted,
// through grant_file_access and grant_folder_access as every stored path is granted.
TEST_F(LocalFiles, AGrantNeverFollowsALinkAnotherAccountCouldHavePut) {
  ::chmod(base_.c_str(), 0755);
  write_file(base_ / "private" / "memo.mp4", "private video");
  write_file(base_ / "private" / "face.jpg", "private picture");
  const fs::path shared = base_ / "shared";
  fs::create_directories(shared / "Trip");
  ::chmod(shared.c_str(), 0777);
  ::chmod((shared / "Trip").c_str(), 0777);
  const bool as_root = ::geteuid() == 0;
  auto planted = [&](const fs::path& target, const fs::path& at) {
    fs::create_symlink(target, at);
    if (as_root) EXPECT_EQ(::lchown(at.c_str(), 4242, 4242), 0);
  };
  if (as_root) ASSERT_EQ(::chown((shared / "Trip").c_str(), 4242, 4242), 0);
  planted(base_ / "private" / "memo.mp4", shared / "Trip" / "Trip.mp4");
  planted(base_ / "private" / "face.jpg", shared / "Trip" / "still 1.jpg");
  planted(base_ / "private", shared / "Walk");

  WindowGrants grants;
  grant_file_access(grants, shared / "Trip" / "Trip.mp4");
  grant_file_access(grants, shared / "Trip" / "still 1.jpg");
  grant_folder_access(grants, shared / "Walk");
  EXPECT_TRUE(grants.allow_file(shared / "Trip" / "Trip.mp4"));
  EXPECT_TRUE(grants.allow_tree(shared / "Walk"));
  for (const fs::path& file : {base_ / "private" / "memo.mp4", base_ / "private" / "face.jpg",
                               shared / "Trip" / "Trip.mp4", shared / "Walk" / "memo.mp4"}) {
    EXPECT_FALSE(grants.resolve(url_of(file))) << file;
  }

  // The same names as real files in that folder are granted and served as they are.
  fs::remove(shared / "Trip" / "Trip.mp4");
  write_file(shared / "Trip" / "Trip.mp4", "cut");
  grant_file_access(grants, shared / "Trip" / "Trip.mp4");
  EXPECT_EQ(grants.resolve(url_of(shared / "Trip" / "Trip.mp4")), shared / "Trip" / "Trip.mp4");
}

TEST_F(LocalFiles, RefusesGrantsThatMakeNoSense) {
  WindowGrants grants;
  EXPECT_TRUE(grants.allow_tree("relative/folder"));
  EXPECT_TRUE(grants.allow_tree("/"));
  EXPECT_FALSE(grants.resolve("/local/etc/passwd"));
}

TEST(ServedType, OnlyTheMediaAndPicturesTheInterfaceUses) {
  struct Case {
    const char* file;
    std::optional<std::string> type;
  };
  for (const Case& c : std::vector<Case>{{"/m/cut.mp4", "video/mp4"},
                                         {"/m/CUT.MOV", "video/quicktime"},
                                         {"/m/strip.jpg", "image/jpeg"},
                                         {"/m/logo.png", "image/png"},
                                         {"/m/song.m4a", "audio/mp4"},
                                         {"/m/index.html", std::nullopt},
                                         {"/m/page.htm", std::nullopt},
                                         {"/m/logo.svg", std::nullopt},
                                         {"/m/notes.txt", std::nullopt},
                                         {"/m/noext", std::nullopt},
                                         {"/m/.mp4", std::nullopt}}) {
    EXPECT_EQ(served_type(c.file), c.type) << c.file;
  }
}

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
  EXPECT_EQ(percent_decode("/a%20b/%C3%A9"), "/a b/\xC3\xA9");
  EXPECT_FALSE(percent_decode("/a%2"));
  EXPECT_FALSE(percent_decode("/a%zz"));
  EXPECT_FALSE(percent_decode("/a%00b"));
}

}  // namespace
}  // namespace tovu::shell
