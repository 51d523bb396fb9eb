#pragma once
// Browser sign-ins and platform connects that wait for the maker's server. Each waiting flow
// holds a SignInWait of its own for as long as it waits; cancel_waiting_sign_ins() cancels
// every one of them at once (the user's cancel, or the app's exit), and a flow can be
// cancelled alone through its token (a sign-in finished another way). A cancel reaches only
// flows that are waiting when it is given.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tovu {

class CancelToken {
 public:
  void cancel();
  bool cancelled() const;
  // Waits up to `limit`; true when cancelled (at once, or during the wait).
  bool wait_for(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool cancelled_ = false;
};

class SignInWait {
 public:
  SignInWait();   // registers a fresh token
  ~SignInWait();  // and takes it out again
  SignInWait(const SignInWait&) = delete;
  SignInWait& operator=(const SignInWait&) = delete;
  const std::shared_ptr<CancelToken>& token() const { return token_; }

 private:
  std::shared_ptr<CancelToken> token_;
};

// Cancels every flow that is waiting now.
void cancel_waiting_sign_ins();

}  // namespace tovu
