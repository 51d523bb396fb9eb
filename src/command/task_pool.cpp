/*
 * Runs queued tasks on detached threads under one mutex. submit wakes a waiting worker or starts a
 * new one, and a worker ends after ten seconds without a task.
 */
#include "command/task_pool.hpp"

#include <chrono>
#include <thread>

namespace tovu {

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
  stopping_ = true;
  wake_.notify_all();
  // Detached threads cannot be joined, so the count must reach zero before the members go.
  idle_.wait(lock, [&] { return threads_ == 0; });
}

void TaskPool::submit(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // With one worker waiting and two tasks queued, a second thread starts.
  if (waiting_ >= queue_.size()) {
    wake_.notify_one();
    return;
  }
  ++threads_;
  std::thread([this] { worker(); }).detach();
}

void TaskPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

void TaskPool::worker() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++waiting_;
    bool woke = wake_.wait_for(lock, std::chrono::seconds(10),
                               [&] { return stopping_ || !queue_.empty(); });
    --waiting_;
    if (!woke || (stopping_ && queue_.empty())) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    task();
    // Destroys the task's captures outside the lock, while it still counts as running.
    task = nullptr;
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
  --threads_;
  idle_.notify_all();
}

}  // namespace tovu
