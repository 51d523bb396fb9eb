// The credential store over the freedesktop Secret Service, through libsecret's C API.
#include "platform/credentials.hpp"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace tovu {
namespace {

using namespace std::chrono_literals;

// Reaching the service is quick when there is one; a bus that does not answer is given up on.
constexpr auto kReachLimit = 5s;
// A call may wait for the user at the keyring's unlock prompt.
constexpr auto kCallLimit = 60s;

// Cancels the calls made with get() once the time limit has passed.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    timer_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
        g_cancellable_cancel(cancellable_);
      }
    });
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    finished_.notify_all();
    timer_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread timer_;
};

SecretSchema make_schema(SecretSchemaFlags flags) {
  SecretSchema s{};
  s.name = "app.tovu.desktop.Credential";
  s.flags = flags;
  s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return s;
}

// Our own items: stored under the schema's name, and looked up by it first.
const SecretSchema* schema() {
  static const SecretSchema value = make_schema(SECRET_SCHEMA_NONE);
  return &value;
}

// Any item with the service and account, whatever made it: one stored with another tool
// (secret-tool store service app.tovu.desktop account ...) carries no schema name.
const SecretSchema* any_schema() {
  static const SecretSchema value = make_schema(SECRET_SCHEMA_DONT_MATCH_NAME);
  return &value;
}

bool is_socket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The socket a "unix:path=..." address names (its %xx escapes undone), or none for any
// other kind of address.
std::optional<std::string> unix_socket_path(std::string_view address) {
  if (address.substr(0, 5) != "unix:") return std::nullopt;
  std::optional<std::string> path;
  std::string_view rest = address.substr(5);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view pair = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (pair.substr(0, 5) != "path=") continue;
    auto hex = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      c = static_cast<char>(c | 0x20);
      return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string value;
    for (size_t i = 5; i < pair.size(); ++i) {
      if (pair[i] != '%') {
        value += pair[i];
        continue;
      }
      int high = i + 1 < pair.size() ? hex(pair[i + 1]) : -1;
      int low = i + 2 < pair.size() ? hex(pair[i + 2]) : -1;
      if (high < 0 || low < 0) return std::nullopt;  // not ours to judge
      value += static_cast<char>(high * 16 + low);
      i += 2;
    }
    path = value;
  }
  return path;
}

// A session bus is named by the environment or sits at the user's runtime folder. Without
// one, GLib would try to start a bus of its own (through X11), which a lookup must not do.
// An address whose every socket is missing is no bus either, and is found out without
// loading the libraries that would only fail to connect.
bool session_bus_present() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') {
    std::string_view rest(address);
    while (!rest.empty()) {
      size_t semicolon = rest.find(';');
      std::string_view one = rest.substr(0, semicolon);
      rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
      if (one.empty()) continue;
      auto path = unix_socket_path(one);
      if (!path || is_socket(*path)) return true;
    }
    return false;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  return is_socket(std::string(runtime) + "/bus");
}

struct Attributes {
  explicit Attributes(const std::string& service, const std::string& account)
      : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { g_hash_table_unref(table); }
  GHashTable* table;
};

class SecretServiceStore : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service) : service_(std::move(service)) {}

  bool available() override {
    SecretService* service = reach();
    if (service == nullptr) return false;
    g_object_unref(service);
    return true;
  }

  std::optional<std::string> read(const std::string& entry) override {
    SecretService* service = reach();
    if (service == nullptr) return std::nullopt;
    Attributes attributes(service_, entry);
    Deadline deadline(kCallLimit);
    // Every item of the entry in one call, whatever made it; our own is taken first, so that
    // what Tovu wrote last wins over an older one made elsewhere.
    GError* error = nullptr;
    GList* items = secret_service_search_sync(
        service, any_schema(), attributes.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        deadline.get(), &error);
    g_clear_error(&error);
    g_object_unref(service);
    SecretItem* chosen = nullptr;
    for (GList* at = items; at != nullptr; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      gchar* name = secret_item_get_schema_name(item);
      bool ours = name != nullptr && std::string_view(name) == schema()->name;
      g_free(name);
      if (ours || chosen == nullptr) chosen = item;
      if (ours) break;
    }
    SecretValue* value = chosen != nullptr ? secret_item_get_secret(chosen) : nullptr;
    g_list_free_full(items, g_object_unref);
    if (value == nullptr) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> text;
    if (bytes != nullptr && g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
      text.emplace(bytes, length);
    }
    secret_value_unref(value);
    return text;
  }

  StoreAnswer write(const std::string& entry, const std::string& secret) override {
    SecretService* service = reach();
    if (service == nullptr) return StoreAnswer::Unavailable;
    Attributes attributes(service_, entry);
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    std::string label = "Tovu: " + entry;
    Deadline deadline(kCallLimit);
    GError* error = nullptr;
    gboolean stored =
        secret_service_store_sync(service, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), value, deadline.get(), &error);
    secret_value_unref(value);
    g_object_unref(service);
    g_clear_error(&error);
    return stored ? StoreAnswer::Done : StoreAnswer::Refused;
  }

  StoreAnswer remove(const std::string& entry) override {
    SecretService* service = reach();
    if (service == nullptr) return StoreAnswer::Unavailable;
    Attributes attributes(service_, entry);
    Deadline deadline(kCallLimit);
    GError* error = nullptr;
    // Every item of the entry, whatever made it. False without an error means there was
    // nothing to delete.
    secret_service_clear_sync(service, any_schema(), attributes.table, deadline.get(), &error);
    g_object_unref(service);
    bool failed = error != nullptr;
    g_clear_error(&error);
    return failed ? StoreAnswer::Refused : StoreAnswer::Done;
  }

 private:
  // The Secret Service with an open session, or null when it cannot be reached in time.
  SecretService* reach() {
    if (!session_bus_present()) return nullptr;
    Deadline deadline(kReachLimit);
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.get(), &error);
    g_clear_error(&error);
    return service;
  }

  std::string service_;
};

}  // namespace

std::shared_ptr<CredentialStore> make_secret_service_store(std::string service) {
  return std::make_shared<SecretServiceStore>(std::move(service));
}

}  // namespace tovu
