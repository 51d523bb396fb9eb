#pragma once
// A value behind a lock that becomes unusable when a holder fails while holding it: the
// value may be half-changed, so nobody may trust it afterwards. A caller may wait, without the
// lock, for the value to become what it needs.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovu {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs f(value) under the lock and gives its result (true for a void f); none when the
  // lock is unusable. An exception from f leaves the lock unusable and goes on to the caller.
  template <class F>
  auto with(F&& f) {
    return with_when([](T&) { return true; }, std::forward<F>(f));
  }

  // The same, once ready(value) holds: waits without the lock until a holder's f changes the
  // value so that it does (or the lock becomes unusable).
  template <class Ready, class F>
  auto with_when(Ready&& ready, F&& f) {
    using R = std::invoke_result_t<F, T&>;
    using Result = std::conditional_t<std::is_void_v<R>, bool, R>;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return unusable_ || ready(value_); });
    if (unusable_) return std::optional<Result>();
    try {
      if constexpr (std::is_void_v<R>) {
        f(value_);
        changed_.notify_all();
        return std::optional<Result>(true);
      } else {
        std::optional<Result> result(f(value_));
        changed_.notify_all();
        return result;
      }
    } catch (...) {
      unusable_ = true;
      changed_.notify_all();
      throw;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool unusable_ = false;
  T value_{};
};

}  // namespace tovu
