/*
 * Connects the settings commands to the functions that load and change settings. Arguments are
 * read into a struct by its fields list, and the handler passes them on with the app, so no value
 * is checked or stored here. Each command returns what the called function gives. The names in the
 * fields lists are those the caller uses, so they can differ from the member names, as "mainName"
 * does from main_name.
 */
#include "settings/commands.hpp"

#include "command/app.hpp"
#include "command/declare.hpp"
#include "settings/key_commands.hpp"
#include "settings/keys.hpp"
#include "settings/preferences.hpp"
#include "settings/styles.hpp"

namespace tovu {
namespace {

// A wrapper with one field, because a command's arguments are named: the settings sit under
// "advanced" and are not spread over the top level.
struct AdvancedArgs {
  Advanced advanced;
  static void fields(auto& self, auto&& field) { field("advanced", self.advanced); }
};

struct ClipStyleArgs {
  ClipStyle style;
  static void fields(auto& self, auto&& field) { field("style", self.style); }
};

// The list of kits and the name of the main one travel in one call, so set_brand_kits sees both
// together.
struct BrandKitsArgs {
  std::vector<BrandKit> kits;
  std::string main_name;
  static void fields(auto& self, auto&& field) {
    field("kits", self.kits);
    field("mainName", self.main_name);
  }
};

struct ProjectKitArgs {
  std::string file_hash;
  std::string kit;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("kit", self.kit);
  }
};

// "clear" may be left out and is then false. "style" carries no such mark, even for a call that
// clears.
struct ProjectStyleArgs {
  std::string file_hash;
  ProjectStyle style;
  bool clear = false;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("style", self.style);
    field("clear", self.clear, may_omit);
  }
};

// Shared by set_api_key and set_stock_key; the command's name alone decides which key is meant, so
// the two handlers must not be swapped.
struct KeyArgs {
  std::string key;
  static void fields(auto& self, auto&& field) { field("key", self.key); }
};

}  // namespace

void register_settings_commands(Dispatcher& dispatcher) {
  // The one command here that takes no arguments. It needs the credential store besides the
  // settings, which is why the app is asked for it.
  dispatcher.add(command("settings", Runs::Task, [](CallContext& ctx) {
    return load_settings_view(credential_store(ctx.app));
  }));
  dispatcher.add(command<PreferenceArgs>(
      "set_preferences", Runs::Task, [](CallContext& ctx, const PreferenceArgs& args) {
        return apply_preferences(ctx.app, args);
      }));
  dispatcher.add(command<AdvancedArgs>(
      "set_advanced", Runs::Task, [](CallContext& ctx, const AdvancedArgs& args) {
        return set_advanced(ctx.app, args.advanced);
      }));
  dispatcher.add(command<ClipStyleArgs>(
      "set_clip_style", Runs::Task, [](CallContext& ctx, const ClipStyleArgs& args) {
        return set_clip_style(ctx.app, args.style);
      }));
  dispatcher.add(command<BrandKitsArgs>(
      "set_brand_kits", Runs::Task, [](CallContext& ctx, const BrandKitsArgs& args) {
        return set_brand_kits(ctx.app, args.kits, args.main_name);
      }));
  dispatcher.add(command<ProjectKitArgs>(
      "set_project_kit", Runs::Task, [](CallContext& ctx, const ProjectKitArgs& args) {
        return set_project_kit(ctx.app, args.file_hash, args.kit);
      }));
  dispatcher.add(command<ProjectStyleArgs>(
      "set_project_style", Runs::Task, [](CallContext& ctx, const ProjectStyleArgs& args) {
        return set_project_style(ctx.app, args.file_hash, args.style, args.clear);
      }));
  dispatcher.add(command<KeyArgs>("set_api_key", Runs::Task,
                                  [](CallContext& ctx, const KeyArgs& args) {
                                    return set_api_key(ctx.app, args.key);
                                  }));
  dispatcher.add(command<KeyArgs>("set_stock_key", Runs::Task,
                                  [](CallContext& ctx, const KeyArgs& args) {
                                    return set_stock_key(ctx.app, args.key);
                                  }));
}

}  // namespace tovu
