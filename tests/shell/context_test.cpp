#include "shell/context.hpp"

#include <gtest/gtest.h>

#include <set>

#include "shell/builtins.hpp"

#include "support/temp_env.hpp"

namespace tovu::shell {
namespace {

TEST(Context, HasAnUpdaterOnlyWhenBuiltWithAKey) {
  testing::ScopedEnv env;
  env.set("TOVU_UPDATE_FEED_URL", "http://127.0.0.1:9/latest-v2.json");
  ApplicationContext keyless = build_context(WindowHooks{});
  EXPECT_FALSE(keyless.has_updater());
  EXPECT_EQ(keyless.update_endpoint, "");
  EXPECT_EQ(keyless.update_pubkey, "");
  // The page may still ask; the bridge answers that this build has no updater.
  EXPECT_TRUE(keyless.permissions.count("updater.check"));

  ApplicationContext keyed = build_context(WindowHooks{"RWQ-a-key", {}, {}});
  EXPECT_TRUE(keyed.has_updater());
  EXPECT_EQ(keyed.update_pubkey, "RWQ-a-key");
  EXPECT_EQ(keyed.update_endpoint, "http://127.0.0.1:9/latest-v2.json");
}

// The page's types of the operations come from the table; an operation the window may use
// but the table lacks would reach the page untyped and be refused as unknown.
TEST(Context, PermitsExactlyTheOperationsTheTableDescribes) {
  ApplicationContext context = build_context(WindowHooks{});
  std::set<std::string> described;
  const Json table = builtins::describe();
  for (const auto& [name, operation] : table.items()) described.insert(name);
  EXPECT_EQ(context.permissions, described);
}

}  // namespace
}  // namespace tovu::shell
