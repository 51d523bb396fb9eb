// contract/commands.json is what the interface's types are made from: it must say what the
// dispatcher's declarations say today.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app/commands.hpp"
#include "lib/json.hpp"

namespace tovu {
namespace {

TEST(CommandsDescription, TheCheckedInFileIsWhatTheDispatcherDescribes) {
  std::ifstream in(TOVU_SOURCE_DIR "/contract/commands.json", std::ios::binary);
  ASSERT_TRUE(in) << "contract/commands.json is missing";
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(text.str() == describe_all_commands())
      << "contract/commands.json no longer says what the commands take and answer. Regenerate "
         "it and the interface's types with: cmake --build build --target commands-description";
}

// The commands that run on the window's thread only speak to the window and the desktop: none
// reads the database or a file, which would freeze the window while a disk or a writer keeps it
// waiting. A new one is added here only when it touches neither.
TEST(CommandsDescription, OnlyCommandsThatTouchNoDiskRunOnTheWindowsThread) {
  const Json described = Json::parse(describe_all_commands());
  std::set<std::string> in_place;
  for (const auto& [name, command] : described["commands"].items())
    if (command["runs"] == "in place") in_place.insert(name);
  EXPECT_EQ(in_place, (std::set<std::string>{"about_this_tovu", "cancel_connect", "open_known_page",
                                             "open_post", "open_upload_page", "set_dock_icon",
                                             "set_window_icons", "taskbar_light", "window_ready"}));
}

}  // namespace
}  // namespace tovu
