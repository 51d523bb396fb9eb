#include "platform/desktop.hpp"

#include <gio/gio.h>

#include <thread>

#include "lib/child_process.hpp"

namespace tovu {

namespace {

constexpr int kRevealTimeoutMs = 3000;
constexpr int kPortalTimeoutMs = 1000;

// Calls a method on the session bus; the reply, or none with the error's text in `error`.
GVariant* call_session(const char* name, const char* object, const char* interface,
                       const char* method, GVariant* args, const GVariantType* reply_type,
                       int timeout_ms, std::string* error) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) {
    if (error) *error = failure ? failure->message : "no session bus";
    if (failure) g_error_free(failure);
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, name, object, interface, method, args,
                                                reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                timeout_ms, nullptr, &failure);
  g_object_unref(bus);
  if (!reply) {
    if (error) *error = failure ? failure->message : "no answer";
    if (failure) g_error_free(failure);
  }
  return reply;
}

class SystemDesktop : public Desktop {
 public:
  std::optional<std::string> open(const std::string& target) override {
    // xdg-open would read a leading "-" as an option of its own.
    if (target.empty() || target[0] == '-') return "that is not a web address, file or folder";
    ChildSpec spec;
    spec.argv = {"xdg-open", target};
    spec.search_path = true;
    spec.stdout_mode = OutputMode::Null;
    spec.stderr_mode = OutputMode::Null;
    try {
      auto child = std::make_shared<ChildProcess>(ChildProcess::start(spec));
      // Not waited for by the caller; reaped here when it ends.
      std::thread([child] {
        try {
          child->wait();
        } catch (const ChildError&) {
        }
      }).detach();
    } catch (const ChildError& e) {
      return std::string("xdg-open: ") + e.what();
    }
    return std::nullopt;
  }

  std::optional<std::string> reveal(const std::filesystem::path& target, bool is_folder) override {
    if (is_folder) return open(target.string());
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (uri) {
      // (as s): the items to show and the start-up id.
      const gchar* items[] = {uri};
      GVariant* args[] = {g_variant_new_strv(items, 1), g_variant_new_string("")};
      GVariant* tuple = g_variant_new_tuple(args, 2);
      g_free(uri);
      GVariant* reply = call_session("org.freedesktop.FileManager1",
                                     "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", "ShowItems", tuple, nullptr,
                                     kRevealTimeoutMs, nullptr);
      if (reply) {
        g_variant_unref(reply);
        return std::nullopt;
      }
    }
    // No file manager that selects files: open the folder that holds it.
    return open(target.parent_path().string());
  }

  bool taskbar_light() override {
    GVariant* args[] = {g_variant_new_string("org.freedesktop.appearance"),
                        g_variant_new_string("color-scheme")};
    GVariant* reply = call_session(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read", g_variant_new_tuple(args, 2),
        G_VARIANT_TYPE("(v)"), kPortalTimeoutMs, nullptr);
    if (!reply) return false;
    // The reply's one child is a variant; the loop below unwraps it.
    GVariant* value = g_variant_get_child_value(reply, 0);
    // Older portals wrap the value in one more variant.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    bool light = false;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      // 0: no preference, 1: prefers dark, 2: prefers light.
      light = g_variant_get_uint32(value) != 1;
    }
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return light;
  }
};

}  // namespace

std::shared_ptr<Desktop> system_desktop() { return std::make_shared<SystemDesktop>(); }

}  // namespace tovu
