#pragma once
// The shell's own operations, the ones the page reaches through builtin() rather than the
// dispatcher: each with the options record it reads and what it answers. The bridge
// dispatches through this table (bridge.cpp) and the description of the commands carries it
// as "builtins", from which the page's types are made. No Qt here: the description is written
// by a program without a window.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "command/describe.hpp"
#include "lib/json_fields.hpp"

namespace tovu::shell::builtins {

// Options of an operation that takes none; anything given is ignored.
struct NoOptions {
  static void fields(auto&, auto&&) {}
};

struct EmitOptions {
  std::string event;
  Json payload;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("event", self.event);
    field("payload", self.payload, may_omit);
  }
};

struct ThemeOptions {
  std::optional<std::string> theme;  // "light", "dark", or none for the system's
  static void fields(auto& self, auto&& field) { field("theme", self.theme); }
};

struct ColourOptions {
  std::string color;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) { field("color", self.color); }
};

struct FileFilter {
  std::string name = "Files";
  std::vector<std::string> extensions;
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("extensions", self.extensions);
  }
};

struct DialogOptions {
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  // Files that are videos: with no usable folder to start in, the dialog starts in the user's
  // Videos folder rather than the home folder.
  bool for_videos = false;
  static void fields(auto& self, auto&& field) {
    field("directory", self.directory);
    field("multiple", self.multiple);
    field("filters", self.filters);
    field("title", self.title);
    field("defaultPath", self.default_path);
    field("forVideos", self.for_videos);
  }
};

struct CheckOptions {
  std::optional<uint64_t> timeout;  // milliseconds
  static void fields(auto& self, auto&& field) { field("timeout", self.timeout); }
};

// A later version the update feed offers.
struct UpdateFound {
  std::string version;
  std::string current_version;
  std::string body;
  std::string date;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("version", self.version);
    field("currentVersion", self.current_version);
    field("body", self.body);
    field("date", self.date);
  }
};

// One operation: its name, its options, its answer (void: null) and the sentence that
// refuses options it cannot use.
template <class O, class A>
struct Operation {
  using Options = O;
  using Answer = A;
  const char* name;
  const char* refusal = "Those options don't fit that operation.";
};

inline constexpr const char* kThemeRefusal =
    "The window theme must be \u201Clight\u201D, \u201Cdark\u201D or null.";

// Every operation, in the order the description lists them. dialog.open answers a path, a
// list of paths (with "multiple") or null, described as any value.
inline constexpr auto kAll = std::make_tuple(
    Operation<NoOptions, std::string>{"app.name"}, Operation<NoOptions, std::string>{"app.version"},
    Operation<NoOptions, std::string>{"app.identifier"},
    Operation<NoOptions, std::string>{"window.title"},
    Operation<NoOptions, bool>{"window.is_visible"},
    Operation<NoOptions, std::string>{"window.theme"},
    Operation<NoOptions, std::vector<std::string>>{"window.opened_files"},
    Operation<EmitOptions, void>{"event.emit", "An event needs a name."},
    Operation<ThemeOptions, void>{"window.set_theme", kThemeRefusal},
    Operation<ColourOptions, void>{"window.set_background_color",
                                   "That is not a colour the window can use."},
    Operation<CheckOptions, std::optional<UpdateFound>>{
        "updater.check", "The update check can't use those options."},
    Operation<NoOptions, void>{"updater.download"}, Operation<NoOptions, void>{"updater.install"},
    Operation<NoOptions, void>{"updater.download_and_install"},
    Operation<NoOptions, void>{"process.restart"},
    Operation<DialogOptions, Json>{"dialog.open", "The open dialog can't use those options."});

// Calls f with each operation of the table.
template <class F>
void for_each(F&& f) {
  std::apply([&](const auto&... op) { (f(op), ...); }, kAll);
}

// Every operation by name: {"options": record type, "result": type}.
inline Json describe() {
  Json out = Json::object();
  for_each([&](const auto& op) {
    using Op = std::remove_cvref_t<decltype(op)>;
    using O = typename Op::Options;
    out[op.name] =
        Json{{"options", describe::record_of<O>(describe::Side::Read, json_fields::rules_of<O>())},
             {"result", describe::answer_of<typename Op::Answer>()}};
  });
  return out;
}

}  // namespace tovu::shell::builtins
