#pragma once
// The port to the operating system's credential store: one secret text per entry, all entries under the
// application's service name. Commands see only this interface, so tests can use a fake.
// Every call may block on the store (it can wait for an unlock prompt), so call it from a
// command's task thread, never from the window thread.
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tovu {

struct App;

// The service name of every credential entry of the application.
inline constexpr const char* kCredentialService = "app.tovu.desktop";
inline std::string credential_service_name() {
  return kCredentialService;
}

// What a write or delete came to.
enum class StoreAnswer {
  Done,         // written, deleted, or there was nothing to delete
  Unavailable,  // the store cannot be reached at all
  Refused,      // the store was reached but did not take it
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Whether entries can be addressed at all (a session bus and a Secret Service answer).
  virtual bool available() = 0;
  // The stored secret; none when the entry is missing or unreadable, or the store unavailable.
  virtual std::optional<std::string> read(const std::string& entry) = 0;
  virtual StoreAnswer write(const std::string& entry, const std::string& secret) = 0;
  virtual StoreAnswer remove(const std::string& entry) = 0;
};

// One entry of a store that could be reached.
class CredentialEntry {
 public:
  CredentialEntry(CredentialStore& store, std::string name)
      : store_(&store), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  std::optional<std::string> read() const { return store_->read(name_); }
  // False when the store did not take the secret.
  bool write(const std::string& secret) const {
    return store_->write(name_, secret) == StoreAnswer::Done;
  }
  // A missing value, or one the store would not delete, is no error.
  void remove() const { store_->remove(name_); }

 private:
  CredentialStore* store_;
  std::string name_;
};

// The entry of that name, or none when the store is unavailable.
inline std::optional<CredentialEntry> credential_entry(CredentialStore& store, std::string name) {
  if (!store.available()) return std::nullopt;
  return CredentialEntry(store, std::move(name));
}

// A store that can never be reached: what the app uses when it has no credential store.
class UnavailableCredentialStore : public CredentialStore {
 public:
  bool available() override { return false; }
  std::optional<std::string> read(const std::string&) override { return std::nullopt; }
  StoreAnswer write(const std::string&, const std::string&) override {
    return StoreAnswer::Unavailable;
  }
  StoreAnswer remove(const std::string&) override { return StoreAnswer::Unavailable; }
};

// The app's credential store, or one that is unavailable when the app has none.
CredentialStore& credential_store(App& app);

}  // namespace tovu
