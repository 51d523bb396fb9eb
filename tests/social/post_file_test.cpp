// Which file a post uploads: a clip of the user's own, reached by the walk from its stored path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "command/command.hpp"
#include "lib/opened_folder.hpp"
#include "social/posting.hpp"
#include "support/other_account.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {
namespace {

class PostFile : public TempEnvTest {};

// In an output folder shared with another account's group, that account swaps the project's
// folder for its own holding its own "talk.mp4", or puts its link there: neither is posted. The
// user's own link on the way (~/Videos on another disk) is followed.
TEST_F(PostFile, OnlyAFileOfTheUsersOwnReachedByTheWalkIsPosted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another account";
  ASSERT_EQ(::chmod(root().c_str(), 0755), 0);
  const fs::path shared = root() / "shared";
  struct Case {
    const char* what;
    std::function<fs::path()> make;  // sets the case up; the path posted
    std::string sentence;            // empty: posted
  } cases[] = {
      {"the user's clip in the shared output folder",
       [&] {
         write_file(shared / "talk" / "Highlight cut" / "talk.mp4", "mine");
         return shared / "talk" / "Highlight cut" / "talk.mp4";
       },
       ""},
      {"the project's folder swapped for another account's with its own clip",
       [&] {
         write_file(shared / "talk" / "Highlight cut" / "talk.mp4", "mine");
         write_file(root() / "theirs" / "Highlight cut" / "talk.mp4", "theirs");
         give_to_other_user(root() / "theirs");
         fs::rename(shared / "talk", shared / "talk.away");
         fs::rename(root() / "theirs", shared / "talk");
         return shared / "talk" / "Highlight cut" / "talk.mp4";
       },
       kClipNotOwn},
      {"the project's folder swapped for another account's link to the user's clip",
       [&] {
         write_file(root() / "private" / "Highlight cut" / "talk.mp4", "private");
         fs::create_directory_symlink(root() / "private", shared / "talk");
         ::lchown((shared / "talk").c_str(), kOtherUser, kOtherUser);
         return shared / "talk" / "Highlight cut" / "talk.mp4";
       },
       kChangeableRoute},
      {"the user's clip behind the user's own link to another disk",
       [&] {
         write_file(root() / "disk2" / "Videos" / "talk" / "talk.mp4", "mine");
         fs::create_directories(home());
         fs::create_directory_symlink(root() / "disk2" / "Videos", home() / "Videos");
         env_.set("TOVU_OUTPUT_DIR", (home() / "Videos").string());
         return home() / "Videos" / "talk" / "talk.mp4";
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* top : {"shared", "theirs", "private", "disk2", "home"})
      fs::remove_all(root() / top);
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), 0, kOtherUser), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    env_.set("TOVU_OUTPUT_DIR", shared.string());
    const fs::path path = c.make();
    std::string got;
    try {
      OpenClip clip = check_post_file(path.string());
      got = clip.piece(0, clip.nonempty_size());
    } catch (const CommandError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.sentence.empty() ? "mine" : c.sentence);
  }
}

}  // namespace
}  // namespace tovu::testing
