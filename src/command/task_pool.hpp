#pragma once
// Worker threads for command tasks. Commands block (an engine job waits for the engine
// for its whole length), so the pool grows when every worker is busy and lets idle
// workers go after a while: a slow command never holds up another.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tovu {

class TaskPool {
 public:
  TaskPool() = default;
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool();  // waits for queued and running tasks

  void submit(std::function<void()> task);
  // Blocks until no task is queued or running.
  void wait_idle();

 private:
  void worker();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t threads_ = 0;
  size_t waiting_ = 0;
  size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace tovu
