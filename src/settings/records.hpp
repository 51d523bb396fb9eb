#pragma once
// The records of settings.json: Settings and the style records nested in it, with their
// defaults, how they are read from JSON and how they are written back.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/contract.hpp"
#include "lib/json_fields.hpp"

namespace tovu {

// Advanced render settings of a highlight run. Keys are the field names.
struct Advanced {
  std::string format = words().shapes.source.value;
  std::string quality = words().qualities.usual;
  std::string size = words().sizes.usual;
  bool captions = false;
  std::string sound = words().sounds.usual;
  std::optional<double> lead_in;  // unset: the engine chooses
  std::optional<double> lead_out;
  std::optional<double> fade_length;
  std::string picky = "balanced";
  bool vary = true;
  std::string featuring = "only";
  static constexpr const char* kName = "struct Advanced";
  static constexpr const char* kShape = "an advanced-settings object";
  static void fields(auto& self, auto&& field) {
    field("format", self.format);
    field("quality", self.quality);
    field("size", self.size);
    field("captions", self.captions);
    field("sound", self.sound);
    field("lead_in", self.lead_in);
    field("lead_out", self.lead_out);
    field("fade_length", self.fade_length);
    field("picky", self.picky);
    field("vary", self.vary);
    field("featuring", self.featuring);
  }
};

// The look of clips, which is also the look of the main brand kit.
struct ClipStyle {
  std::string length = "auto";
  std::string format = words().shapes.tall.value;
  std::string frame = "follow";
  std::string captions = "bold";
  std::string highlight = usual_caption_colour();
  std::string caption_size = words().caption_sizes.usual;
  std::string caption_place = words().caption_places.usual;
  bool punch_ins = true;
  bool editor_files = false;
  bool broll = false;
  bool hook = true;
  std::string hook_place = "top";
  bool progress_bar = false;
  std::string logo;
  std::string logo_corner = "bottom-right";
  std::string logo_size = "m";
  std::string end_card = "none";
  std::string end_text;
  std::string language;
  bool brand = true;
  static constexpr const char* kName = "struct ClipStyle";
  static constexpr const char* kShape = "a clip style";
  static void fields(auto& self, auto&& field) {
    field("length", self.length);
    field("format", self.format);
    field("frame", self.frame);
    field("captions", self.captions);
    field("highlight", self.highlight);
    field("caption_size", self.caption_size);
    field("caption_place", self.caption_place);
    field("punch_ins", self.punch_ins);
    field("editor_files", self.editor_files);
    field("broll", self.broll);
    field("hook", self.hook);
    field("hook_place", self.hook_place);
    field("progress_bar", self.progress_bar);
    field("logo", self.logo);
    field("logo_corner", self.logo_corner);
    field("logo_size", self.logo_size);
    field("end_card", self.end_card);
    field("end_text", self.end_text);
    field("language", self.language);
    field("brand", self.brand);
  }
};

// A further named brand kit; its defaults are empty texts and false.
struct BrandKit {
  std::string id;
  std::string name;
  std::string caption_size;
  std::string caption_place;
  std::string logo;
  std::string logo_corner;
  std::string logo_size;
  std::string end_card;
  std::string end_text;
  std::string highlight;
  bool progress_bar = false;
  static constexpr const char* kName = "struct BrandKit";
  static constexpr const char* kListName = "a list of brand kits";
  static void fields(auto& self, auto&& field) {
    field("id", self.id);
    field("name", self.name);
    field("caption_size", self.caption_size);
    field("caption_place", self.caption_place);
    field("logo", self.logo);
    field("logo_corner", self.logo_corner);
    field("logo_size", self.logo_size);
    field("end_card", self.end_card);
    field("end_text", self.end_text);
    field("highlight", self.highlight);
    field("progress_bar", self.progress_bar);
  }
};

// One video's own values for four clip-style fields (keys hook, hookPlace, broll, punchIns).
struct ProjectStyle {
  std::optional<bool> hook;
  std::optional<std::string> hook_place;
  std::optional<bool> broll;
  std::optional<bool> punch_ins;
  bool empty() const { return !hook && !hook_place && !broll && !punch_ins; }
  static constexpr const char* kName = "struct ProjectStyle";
  static constexpr const char* kShape = "a project style";
  static constexpr bool kSkipUnset = true;  // written with only the fields that are set
  static void fields(auto& self, auto&& field) {
    field("hook", self.hook);
    field("hookPlace", self.hook_place);
    field("broll", self.broll);
    field("punchIns", self.punch_ins);
  }
};

struct ProjectName {
  std::string name;
  std::string folder;
  static constexpr const char* kName = "struct ProjectName";
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("folder", self.folder);
  }
};

// Deletion watermarks of one video: runs and labels at or below these ids count as deleted.
struct Forgotten {
  int64_t runs_through = 0;
  int64_t labels_through = 0;
  std::string at;
  bool set_up_again = false;
  static constexpr const char* kName = "struct Forgotten";
  static void fields(auto& self, auto&& field) {
    field("runs_through", self.runs_through);
    field("labels_through", self.labels_through);
    field("at", self.at);
    field("set_up_again", self.set_up_again);
  }
};

// The whole content of settings.json, fields in the order they are written.
struct Settings {
  std::string anthropic_api_key;
  bool use_api = true;
  bool claude_rank = false;
  bool show_recents = true;
  std::vector<std::string> hidden_recents;
  std::map<std::string, Forgotten> forgotten;
  std::map<std::string, ProjectName> project_names;
  bool hwaccel = true;
  bool make_ahead = true;
  bool tighten_clips = false;
  std::string seen_version;
  std::string output_dir;
  Advanced advanced;
  std::string default_output = "both";
  std::string default_length = "auto";
  uint32_t default_stills = 12;
  std::string default_preset = "action";
  std::string default_pace = "auto";
  bool pace_auto_offered = true;
  std::string default_joins = "fade";
  std::string default_moments = "auto";
  std::string default_mode = "highlights";
  bool onboarded = false;
  bool transcribe = false;
  ClipStyle clip_style;
  std::vector<BrandKit> brand_kits;
  std::string brand_kit_name;
  std::map<std::string, std::string> project_kits;
  std::map<std::string, ProjectStyle> project_styles;
  static constexpr const char* kName = "struct Settings";
  static void fields(auto& self, auto&& field) {
    field("anthropic_api_key", self.anthropic_api_key);
    field("use_api", self.use_api);
    field("claude_rank", self.claude_rank);
    field("show_recents", self.show_recents);
    field("hidden_recents", self.hidden_recents);
    field("forgotten", self.forgotten);
    field("project_names", self.project_names);
    field("hwaccel", self.hwaccel);
    field("make_ahead", self.make_ahead);
    field("tighten_clips", self.tighten_clips);
    field("seen_version", self.seen_version);
    field("output_dir", self.output_dir);
    field("advanced", self.advanced);
    field("default_output", self.default_output);
    field("default_length", self.default_length);
    field("default_stills", self.default_stills);
    field("default_preset", self.default_preset);
    field("default_pace", self.default_pace);
    field("pace_auto_offered", self.pace_auto_offered);
    field("default_joins", self.default_joins);
    field("default_moments", self.default_moments);
    field("default_mode", self.default_mode);
    field("onboarded", self.onboarded);
    field("transcribe", self.transcribe);
    field("clip_style", self.clip_style);
    field("brand_kits", self.brand_kits);
    field("brand_kit_name", self.brand_kit_name);
    field("project_kits", self.project_kits);
    field("project_styles", self.project_styles);
  }
};

// The record default: what a command gets when there is no settings file.
Settings default_settings();

// Readers: unknown keys are skipped, missing keys take the field's default, a wrong JSON type
// (or a repeated known key listed in `repeated`) throws RecordError. `at` is the path of
// `value` in its document.
Settings read_settings(const Json& value, const RepeatedKeys& repeated = {});
Advanced read_advanced(const Json& value, const RepeatedKeys& repeated = {},
                       const JsonPath& at = {});
ClipStyle read_clip_style(const Json& value, const RepeatedKeys& repeated = {},
                          const JsonPath& at = {});
BrandKit read_brand_kit(const Json& value, const RepeatedKeys& repeated = {},
                        const JsonPath& at = {});
ProjectStyle read_project_style(const Json& value, const RepeatedKeys& repeated = {},
                                const JsonPath& at = {});

// Writers: every field in declaration order (ProjectStyle: only the fields that are set).
// An unset or non-finite optional number is written as null.
Json to_json(const Settings& settings);
Json to_json(const Advanced& advanced);
Json to_json(const ClipStyle& style);
Json to_json(const BrandKit& kit);
Json to_json(const ProjectStyle& style);
Json to_json(const std::vector<BrandKit>& kits);
Json to_json(const std::map<std::string, std::string>& project_kits);
Json to_json(const std::map<std::string, ProjectStyle>& project_styles);

}  // namespace tovu
