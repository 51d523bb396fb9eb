#include "lib/looked_at_within.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tovu {
namespace {

// A long list on a slow disk: every look answers, one after another, and the listing as a whole
// takes longer than a stuck drive is waited for. Every one is looked at all the same.
TEST(LookedAtWithin, AListThatKeepsAnsweringIsLookedAtWhole) {
  constexpr int kCount = 8;
  std::atomic<int> let_through{0};
  std::thread gate([&] {
    for (int i = 1; i <= kCount; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      let_through = i;
    }
  });
  std::vector<int> inputs;
  for (int i = 0; i < kCount; ++i) inputs.push_back(i);
  const auto found = looked_at_within<int, int>(inputs, [&](const int& i) {
    while (let_through.load() <= i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return i * 10;
  });
  gate.join();
  ASSERT_EQ(found.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(found[i].has_value()) << "input " << i;
    EXPECT_EQ(*found[i], i * 10);
  }
}

// One look that never answers (until let go) costs the listing a moment; the others answer.
TEST(LookedAtWithin, OneLookThatNeverAnswersGivesNoneAndHoldsUpNoOther) {
  auto stuck = std::make_shared<std::atomic<bool>>(true);
  const auto found = looked_at_within<std::string, std::string>(
      {"a", "stuck", "b", "c"}, [stuck](const std::string& name) {
        if (name == "stuck")
          while (stuck->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return name + "!";
      });
  stuck->store(false);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], "a!");
  EXPECT_FALSE(found[1].has_value());
  EXPECT_EQ(found[2], "b!");
  EXPECT_EQ(found[3], "c!");
}

}  // namespace
}  // namespace tovu
