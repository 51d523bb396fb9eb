// contract/commands.json is what the interface's types are made from: it must say what the
// dispatcher's declarations say today.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/commands.hpp"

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

}  // namespace
}  // namespace tovu
