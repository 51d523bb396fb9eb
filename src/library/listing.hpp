#pragma once
// What the project listings (the library, a reel's members) say about one source video: the
// name shown for its path, whether the file is still there, and its preview strip.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "media/media_view.hpp"

namespace tovu::library {

// The last component of the path (lossy UTF-8), or the whole text when it has none.
std::string name_of_source(const std::string& source_file);
// The path names an existing regular file (after symbolic links).
bool source_present(const std::string& source_file);
// How long a listing waits for the drives the things it looks at lie on.
inline constexpr auto kLooksAwaited = std::chrono::seconds(2);

// `look` of each input, on threads of their own for a moment at most (kLooksAwaited): a look at
// a drive that does not answer by then gives none and holds up nothing; its thread ends once the
// drive answers. A look held up for a while leaves the rest to another thread.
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
  const auto deadline = std::chrono::steady_clock::now() + kLooksAwaited;
  std::unique_lock lock(looks->mutex);
  while (looks->done < count && std::chrono::steady_clock::now() < deadline) {
    const size_t before = looks->done;
    looks->changed.wait_until(
        lock, std::min(deadline, std::chrono::steady_clock::now() + kLookerHeldUp),
        [&] { return looks->done != before; });
    if (looks->done == before && looks->next < count && lookers < kMostLookers) {
      lock.unlock();
      add_looker();
      lock.lock();
    }
  }
  return looks->found;
}

// source_present of each, looked at on threads of their own: a video on a drive that does not
// answer within a moment counts as not there, and holds up no listing (its look ends once the
// drive answers).
std::vector<bool> sources_present(std::vector<std::string> sources);
// The video's preview strip in `media` (the work folder's media folder): both unset unless its
// finished manifest names a strip whose picture exists.
struct PreviewStrip {
  std::optional<StripGeometry> strip;
  std::optional<std::string> strip_path;
};
PreviewStrip preview_strip(const std::filesystem::path& media, const std::string& file_hash);

}  // namespace tovu::library
