#pragma once
// The application context: what the shell is built from, compiled in and fixed for the
// life of the process (identity, the window, the page's security policy, the built-in
// operations the page may call).
#include <set>
#include <string>

#include "shell/window_hooks.hpp"

namespace tovu::shell {

struct WindowConfig {
  std::string label = "main";
  std::string page = "/index.html";
  std::string title = "Tovu";
  int width = 1440;
  int height = 900;
  int min_width = 1040;
  int min_height = 680;
  bool visible = false;  // shown by window_ready or by the 4-second fallback
  std::string background = "#f4f0fa";
};

// The application's identifier. The desktop knows the window by it (its Wayland app id) and
// finds the menu entry by it: the entry is installed as the identifier's .desktop file.
inline constexpr char kIdentifier[] = "app.tovu.desktop";

struct ApplicationContext {
  std::string product_name = "Tovu";
  std::string version;
  std::string identifier = kIdentifier;
  std::string description = "Tovu \u2014 find the decisive moments in long video";
  WindowConfig window;
  std::string content_security_policy;
  // The shell's built-in operations granted to the window "main"; everything else is refused.
  std::set<std::string> permissions;
  // The updater's section, present only when the build was given a key to check updates
  // with: the feed's address and the minisign public key of the updates.
  std::string update_endpoint;
  std::string update_pubkey;
  bool has_updater() const { return !update_pubkey.empty(); }
};

ApplicationContext build_context(const WindowHooks& hooks);

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
ApplicationContext build_context_on_large_stack(const WindowHooks& hooks);

}  // namespace tovu::shell
