#pragma once
// A value behind a lock that becomes unusable when a holder fails while holding it: the
// value may be half-changed, so nobody may trust it afterwards.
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
    using R = std::invoke_result_t<F, T&>;
    using Result = std::conditional_t<std::is_void_v<R>, bool, R>;
    std::lock_guard lock(mutex_);
    if (unusable_) return std::optional<Result>();
    try {
      if constexpr (std::is_void_v<R>) {
        f(value_);
        return std::optional<Result>(true);
      } else {
        return std::optional<Result>(f(value_));
      }
    } catch (...) {
      unusable_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  bool unusable_ = false;
  T value_{};
};

}  // namespace tovu
