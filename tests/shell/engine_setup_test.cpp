/*
 * Checks what is prepared for the browser engine before it starts: its command-line flags and the
 * malloc settings its helper processes inherit. `engine_flags` merges the app's flags with the
 * user's, while `HelperMallocSettings` changes `GLIBC_TUNABLES` for as long as the object lives.
 */
#include "shell/engine_setup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tovu::shell {
namespace {

TEST(EngineFlags, AddsOursOnceAndLeavesTheUsersOwn) {
  const std::string ours =
      "--disable-background-timer-throttling --disable-renderer-backgrounding "
      "--disable-backgrounding-occluded-windows "
      "--default-tile-width=128 --default-tile-height=128";
  // The user's flags come first, trimmed, and flags already given are not repeated. Giving only a
  // tile width also holds back the app's tile height, so the two are never mixed.
  struct Case {
    const char* given;
    std::string expected;
  };
  for (const auto& c : {
           Case{"", ours},
           Case{"  --lang=de ", "--lang=de " + ours},
           Case{ours.c_str(), ours},
           // A --js-flags of the user's own is passed on as it is.
           Case{"--js-flags=--max-old-space-size=512",
                "--js-flags=--max-old-space-size=512 --disable-background-timer-throttling "
                "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows "
                "--default-tile-width=128 --default-tile-height=128"},
           // So is a tile size of the user's own.
           Case{"--default-tile-width=512",
                "--default-tile-width=512 --disable-background-timer-throttling "
                "--disable-renderer-backgrounding --disable-backgrounding-occluded-windows"},
       }) {
    EXPECT_EQ(engine_flags(c.given).toStdString(), c.expected) << c.given;
  }
}

// Keeps unset apart from set but empty, which `HelperMallocSettings` must restore differently.
std::optional<std::string> tunables() {
  const char* value = std::getenv("GLIBC_TUNABLES");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(HelperMallocSettings, HoldOnlyWhileTheEngineStartsItsHelpers) {
  const std::string ours = "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072";
  ::unsetenv("GLIBC_TUNABLES");
  {
    HelperMallocSettings helpers;
    EXPECT_EQ(tunables(), ours);
  }
  EXPECT_EQ(tunables(), std::nullopt);

  ::setenv("GLIBC_TUNABLES", "glibc.malloc.check=3", 1);
  {
    // The user's own settings are kept and the app's follow after a colon; leaving the scope
    // brings back the exact earlier text.
    HelperMallocSettings helpers;
    EXPECT_EQ(tunables(), "glibc.malloc.check=3:" + ours);
  }
  EXPECT_EQ(tunables(), "glibc.malloc.check=3");

  // Set but empty stays set and empty.
  ::setenv("GLIBC_TUNABLES", "", 1);
  { HelperMallocSettings helpers; }
  EXPECT_EQ(tunables(), "");
  ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace tovu::shell
