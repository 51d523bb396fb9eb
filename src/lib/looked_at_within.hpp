#pragma once
// Looks at files that may lie on a drive that has stopped answering (a network share asleep, a
// stick pulled half-way), for a listing that must answer all the same.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tovu {

// How long a listing waits for the drives the things it looks at lie on.
inline constexpr auto kLooksAwaited = std::chrono::seconds(2);

// `look` of each input, on threads of their own. The looks are waited for while they go on; once
// none has answered for a moment (kLooksAwaited), those still out give none and hold up nothing
// more (their threads end once their drive answers), so a long list on a slow disk is looked at
// whole while a drive that stopped answering costs the listing that moment alone. A look held
// up for a while leaves the rest to another thread.
template <class T, class In>
std::vector<std::optional<T>> looked_at_within(std::vector<In> inputs,
                                               std::function<T(const In&)> look) {
  constexpr auto kLookerHeldUp = std::chrono::milliseconds(100);
  constexpr size_t kFirstLookers = 4;
  constexpr size_t kMostLookers = 32;
  const size_t count = inputs.size();
  // Shared with the lookers, which may outlast the call.
  struct Looks {
    std::vector<In> inputs;
    std::function<T(const In&)> look;
    std::vector<std::optional<T>> found;
    size_t next = 0, done = 0;
    std::mutex mutex;
    std::condition_variable changed;
  };
  auto looks = std::make_shared<Looks>();
  looks->inputs = std::move(inputs);
  looks->look = std::move(look);
  looks->found.resize(count);
  auto looker = [looks] {
    for (;;) {
      size_t i;
      {
        std::lock_guard lock(looks->mutex);
        if (looks->next == looks->inputs.size()) return;
        i = looks->next++;
      }
      T value = looks->look(looks->inputs[i]);
      {
        std::lock_guard lock(looks->mutex);
        looks->found[i] = std::move(value);
        ++looks->done;
      }
      looks->changed.notify_all();
    }
  };
  size_t lookers = 0;
  auto add_looker = [&] {
    try {
      std::thread(looker).detach();
      ++lookers;
    } catch (const std::system_error&) {
      // None more: those there take the rest.
    }
  };
  for (size_t k = 0; k < std::min(count, kFirstLookers); ++k) add_looker();
  if (count > 0 && lookers == 0) looker();
  auto deadline = std::chrono::steady_clock::now() + kLooksAwaited;
  std::unique_lock lock(looks->mutex);
  while (looks->done < count && std::chrono::steady_clock::now() < deadline) {
    const size_t before = looks->done;
    looks->changed.wait_until(
        lock, std::min(deadline, std::chrono::steady_clock::now() + kLookerHeldUp),
        [&] { return looks->done != before; });
    if (looks->done != before) {
      deadline = std::chrono::steady_clock::now() + kLooksAwaited;
      continue;
    }
    if (looks->next < count && lookers < kMostLookers) {
      lock.unlock();
      add_looker();
      lock.lock();
    }
  }
  return looks->found;
}

}  // namespace tovu
