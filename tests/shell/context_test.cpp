#include "shell/context.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tovu::shell
