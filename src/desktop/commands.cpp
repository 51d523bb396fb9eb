#include "desktop/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "command/app.hpp"
#include "command/declare.hpp"
#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/build_info.hpp"
#include "lib/files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "settings/output_dir.hpp"

namespace tovu {

namespace fs = std::filesystem;

namespace {

void window_ready(CallContext& context) {
  if (!context.caller || !context.caller->is_window()) {
    throw CommandError("Only the window itself can say that it is ready.");
  }
  context.caller->show_and_focus();
}

fs::path choose_reveal_target(const fs::path& path, bool nearest) {
  std::error_code ec;
  if (!nearest || fs::exists(path, ec)) return path;
  for (const fs::path& own : {resolve_output_dir(), resolve_work_dir()}) {
    if (path == own) {
      // One its drive refuses (full, or one that can only be read) is said as such.
      fs::create_directories(path, ec);
      std::error_code there;
      if (ec && !fs::exists(path, there)) {
        if (auto refused = drive_refused_text(path, ec.value())) throw CommandError(*refused);
      }
      return path;
    }
  }
  for (fs::path up = path.parent_path(); !up.empty(); up = up.parent_path()) {
    if (fs::is_directory(up, ec)) return up;
    if (up == up.parent_path()) break;
  }
  return path;
}

// What the file manager is handed is a name it looks up again later, after Tovu's check. So
// the name is walked from "/" one component at a time without following a link, and every
// folder on the way must be one where no other account can change what the next name leads
// to. Then nothing can redirect the name between the check and the file manager. Gives
// whether the target is a folder; throws the sentence otherwise.
bool check_route(const fs::path& real, const std::string& shown) {
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat folder_status {};
  if (!folder || ::fstat(folder.get(), &folder_status) != 0)
    throw CommandError(shown + " is no longer there.");
  for (const fs::path& part : real.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    std::error_code ec;
    auto entry = entry_status(folder.get(), name, ec);
    if (!entry || S_ISLNK(entry->st_mode)) throw CommandError(shown + " is no longer there.");
    if (!name_held_by_user(folder.get(), folder_status, *entry)) throw CommandError(kChangeableRoute);
    if (!S_ISDIR(entry->st_mode)) {
      folder_status = *entry;
      break;
    }
    UniqueFd next = open_child_folder(folder.get(), name, ec);
    if (!next || ::fstat(next.get(), &folder_status) != 0 ||
        identity_of(folder_status) != identity_of(*entry))
      throw CommandError(shown + " is no longer there.");
    folder = std::move(next);
  }
  return S_ISDIR(folder_status.st_mode);
}

struct RevealArgs {
  std::string path;
  bool nearest = false;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("nearest", self.nearest, may_omit);
  }
};

void reveal(CallContext& context, const RevealArgs& args) {
  fs::path target = choose_reveal_target(args.path, args.nearest);
  std::error_code ec;
  fs::path real = fs::canonical(target, ec);
  if (ec) throw CommandError(target.string() + " is no longer there.");
  bool inside = false;
  for (const fs::path& own : {resolve_output_dir(), resolve_work_dir()}) {
    if (is_within(real, own)) inside = true;
  }
  // An older project stays where it was made when another output folder is picked.
  for (const fs::path& project : inside ? std::vector<fs::path>{} : recorded_project_folders())
    inside = inside || is_within(real, project);
  if (!inside) throw CommandError("That file is outside the folders Tovu writes to.");
  bool folder = check_route(real, target.string());
  if (!context.app.desktop) throw CommandError("The folder would not open. (no desktop)");
  if (auto failure = context.app.desktop->reveal(display_path(real), folder)) {
    throw CommandError("The folder would not open. (" + *failure + ")");
  }
}

struct PageArgs {
  std::string which;
  static void fields(auto& self, auto&& field) { field("which", self.which); }
};

void open_known_page(CallContext& context, const PageArgs& args) {
  auto address = known_page_address(args.which);
  if (!address) throw CommandError("Tovu has no such page to open.");
  if (auto failure = browser_open_error(context.app, *address)) throw CommandError(*failure);
}

// What this build is.
struct AboutThisTovu {
  std::string version;
  std::string os;
  std::string arch;
  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("os", self.os);
    field("arch", self.arch);
  }
};

AboutThisTovu about_this_tovu(CallContext&) { return {TOVU_VERSION, kBuildOs, kBuildArch}; }

bool taskbar_light(CallContext& context) {
  return context.app.desktop ? context.app.desktop->taskbar_light() : false;
}

struct IconsArgs {
  std::vector<uint8_t> taskbar;
  std::vector<uint8_t> title;
  static void fields(auto& self, auto&& field) {
    field("taskbar", self.taskbar);
    field("title", self.title);
  }
};

void set_window_icons(CallContext& context, const IconsArgs& args) {
  if (!context.app.window) throw CommandError("Tovu has no window to set icons on.");
  if (auto failure = context.app.window->set_icons(args.taskbar, args.title)) {
    throw CommandError(*failure);
  }
}

// There is no dock here; the picture is read and nothing else happens.
struct DockIconArgs {
  std::vector<uint8_t> png;
  static void fields(auto& self, auto&& field) { field("png", self.png); }
};

void set_dock_icon(CallContext&, const DockIconArgs&) {}

}  // namespace

std::optional<std::string> known_page_address(const std::string& which) {
  if (which == "changelog") return "https://tovu.app/changelog";
  if (which == "youtube-terms") return "https://www.youtube.com/t/terms";
  if (which == "google-access") return "https://myaccount.google.com/connections";
  if (which == "stock-key") return "https://pixabay.com/api/docs/";
  return std::nullopt;
}

std::optional<std::string> browser_open_error(App& app, const std::string& url) {
  std::optional<std::string> failure =
      app.desktop ? app.desktop->open(url) : std::optional<std::string>("no desktop");
  if (!failure) return std::nullopt;
  return "Tovu couldn't open your browser. (" + *failure + ")";
}

void register_desktop_commands(Dispatcher& dispatcher) {
  dispatcher.add(command("window_ready", Runs::InPlace, window_ready));
  dispatcher.add(command("about_this_tovu", Runs::InPlace, about_this_tovu));
  dispatcher.add(command<PageArgs>("open_known_page", Runs::InPlace, open_known_page));
  dispatcher.add(command<RevealArgs>("reveal", Runs::Task, reveal));
  dispatcher.add(command<DockIconArgs>("set_dock_icon", Runs::InPlace, set_dock_icon));
  dispatcher.add(command<IconsArgs>("set_window_icons", Runs::InPlace, set_window_icons));
  dispatcher.add(command("taskbar_light", Runs::InPlace, taskbar_light));
}

}  // namespace tovu
