#pragma once
// A credential store in memory that can be made unavailable or refusing.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "command/credential_store.hpp"

namespace tovu::testing {

class FakeCredentialStore : public CredentialStore {
 public:
  bool reachable = true;
  bool refuses = false;
  // What reads give back instead of the stored text, when set (a store that mangles it).
  std::optional<std::string> read_back;
  std::map<std::string, std::string> entries;
  // Runs before each write, outside the store's lock: a store that waits (an unlock prompt).
  std::function<void(const std::string& entry)> before_write;

  bool available() override { return reachable; }
  std::optional<std::string> read(const std::string& entry) override {
    std::lock_guard lock(mutex_);
    if (!reachable) return std::nullopt;
    auto it = entries.find(entry);
    if (it == entries.end()) return std::nullopt;
    return read_back ? *read_back : it->second;
  }
  StoreAnswer write(const std::string& entry, const std::string& secret) override {
    if (before_write) before_write(entry);
    std::lock_guard lock(mutex_);
    if (!reachable) return StoreAnswer::Unavailable;
    if (refuses) return StoreAnswer::Refused;
    entries[entry] = secret;
    return StoreAnswer::Done;
  }
  StoreAnswer remove(const std::string& entry) override {
    std::lock_guard lock(mutex_);
    if (!reachable) return StoreAnswer::Unavailable;
    if (refuses) return StoreAnswer::Refused;
    entries.erase(entry);
    return StoreAnswer::Done;
  }

 private:
  std::mutex mutex_;
};

}  // namespace tovu::testing
