/*
 * Keeps a process-wide set of the tokens of live sign-in waits. A SignInWait adds its token and
 * takes it out again, and cancel_waiting_sign_ins flags each token in the set, waking threads
 * blocked in wait_for.
 */
#include "command/sign_in_waits.hpp"

#include <set>

namespace tovu {
namespace {

std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::shared_ptr<CancelToken>>& registry() {
  static std::set<std::shared_ptr<CancelToken>> waiting;
  return waiting;
}

}  // namespace

void CancelToken::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

bool CancelToken::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool CancelToken::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The flag is tested before sleeping, so a cancel that came earlier is not missed.
  return changed_.wait_for(lock, limit, [&] { return cancelled_; });
}

SignInWait::SignInWait() : token_(std::make_shared<CancelToken>()) {
  std::lock_guard lock(registry_mutex());
  registry().insert(token_);
}

SignInWait::~SignInWait() {
  std::lock_guard lock(registry_mutex());
  registry().erase(token_);
}

void cancel_waiting_sign_ins() {
  std::lock_guard lock(registry_mutex());
  // Lock order: the registry's mutex first, then the token's.
  for (const auto& token : registry()) token->cancel();
}

}  // namespace tovu
