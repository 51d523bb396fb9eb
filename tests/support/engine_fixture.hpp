#pragma once
// An app with a run state and fixed engine settings, and a tiny /bin/sh fake engine in the
// work folder's .venv whose first argument is the shell script it runs.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "command/app.hpp"
#include "command/credential_store.hpp"
#include "support/processes.hpp"
#include "run/engine_runner.hpp"
#include "command/run_state.hpp"
#include "support/temp_env.hpp"

namespace tovu::testing {

// Secrets kept in memory, as the OS store would keep them.
class MemoryCredentialStore : public CredentialStore {
 public:
  bool available() override { return true; }
  std::optional<std::string> read(const std::string& entry) override {
    std::lock_guard lock(mutex_);
    auto it = secrets_.find(entry);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
  }
  StoreAnswer write(const std::string& entry, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    secrets_[entry] = secret;
    return StoreAnswer::Done;
  }
  StoreAnswer remove(const std::string& entry) override {
    std::lock_guard lock(mutex_);
    secrets_.erase(entry);
    return StoreAnswer::Done;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

// Collects events; lets a test wait for one.
class RecordingSink : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back(name + " " + to_compact(payload));
    changed_.notify_all();
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The message of the first log event, waiting for it up to 10 s.
  std::string wait_for_log() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !events_.empty(); });
    if (events_.empty()) return "";
    return Json::parse(events_.front().substr(events_.front().find(' ') + 1))["message"];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

inline int own_nice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, 0);
}

class EngineTest : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    env_.unset("UV_PROJECT_ENVIRONMENT");
    env_.set("PATH", "/usr/local/bin:/usr/bin:/bin");
    app_.run_state = std::make_shared<RunState>();
    app_.credentials = store_;
    env_.unset("ANTHROPIC_API_KEY");
    env_.set("TOVU_AI_SERVER_URL", "http://127.0.0.1:9");
    app_.executable = root() / "app" / "tovu-desktop";
    write_program(engine(), "eval \"$1\"\n");
  }
  std::filesystem::path engine() const { return work() / ".venv" / "bin" / "tovu"; }

  EngineJob job(const std::string& script, bool yieldable = false, bool background = false) {
    return EngineJob{app_, sink_, {script}, yieldable, background};
  }

  App app_;
  std::shared_ptr<MemoryCredentialStore> store_ = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

}  // namespace tovu::testing
