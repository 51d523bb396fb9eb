#include "library/listing.hpp"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/text.hpp"
#include "media/media_view.hpp"

namespace tovu::library {

namespace fs = std::filesystem;

std::string name_of_source(const std::string& source_file) {
  // "/videos/trip/" names "trip"; "/", ".." and "a/.." name no component of their own.
  size_t end = source_file.find_last_not_of('/');
  if (end == std::string::npos) return source_file;
  size_t start = source_file.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string last = source_file.substr(start, end + 1 - start);
  if (last == "..") return source_file;
  return utf8_lossy(last);
}

bool source_present(const std::string& source_file) {
  // One stat, as a library of thousands asks it of every project.
  struct stat st {};
  return !source_file.empty() && ::stat(source_file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// How long a listing waits for the drives its videos lie on.
constexpr auto kSourcesAwaited = std::chrono::seconds(2);
// How long a look may go unanswered before another looker takes the rest.
constexpr auto kLookerHeldUp = std::chrono::milliseconds(100);
constexpr size_t kFirstLookers = 4;
constexpr size_t kMostLookers = 32;
}  // namespace

std::vector<bool> sources_present(std::vector<std::string> sources) {
  const size_t count = sources.size();
  // Shared with the lookers, which may outlast the call.
  struct Looks {
    std::vector<std::string> sources;
    std::vector<char> answered, present;
    size_t next = 0, done = 0;
    std::mutex mutex;
    std::condition_variable changed;
  };
  auto looks = std::make_shared<Looks>();
  looks->sources = std::move(sources);
  looks->answered.assign(count, 0);
  looks->present.assign(count, 0);
  auto look = [looks] {
    for (;;) {
      size_t i;
      {
        std::lock_guard lock(looks->mutex);
        if (looks->next == looks->sources.size()) return;
        i = looks->next++;
      }
      const bool there = source_present(looks->sources[i]);
      {
        std::lock_guard lock(looks->mutex);
        looks->answered[i] = 1;
        looks->present[i] = there;
        ++looks->done;
      }
      looks->changed.notify_all();
    }
  };
  size_t lookers = 0;
  auto add_looker = [&] {
    try {
      std::thread(look).detach();
      ++lookers;
    } catch (const std::system_error&) {
      // None more: those there take the rest.
    }
  };
  for (size_t k = 0; k < std::min(count, kFirstLookers); ++k) add_looker();
  if (lookers == 0) look();
  const auto deadline = std::chrono::steady_clock::now() + kSourcesAwaited;
  std::unique_lock lock(looks->mutex);
  while (looks->done < count && std::chrono::steady_clock::now() < deadline) {
    const size_t before = looks->done;
    looks->changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kLookerHeldUp),
                              [&] { return looks->done != before; });
    if (looks->done == before && looks->next < count && lookers < kMostLookers) {
      lock.unlock();
      add_looker();
      lock.lock();
    }
  }
  std::vector<bool> present(count);
  for (size_t i = 0; i < count; ++i) present[i] = looks->answered[i] && looks->present[i];
  return present;
}

PreviewStrip preview_strip(const fs::path& media, const std::string& file_hash) {
  auto strip = read_media_manifest(media, file_hash);
  if (!strip) return {};
  return {std::move(strip->geometry), utf8_lossy(strip->picture.native())};
}

}  // namespace tovu::library
