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

#include "lib/json.hpp"

namespace tovu {

// Advanced render settings of a highlight run. Keys are the field names.
struct Advanced {
  std::string format = "source";
  std::string quality = "high";
  std::string size = "source";
  bool captions = false;
  std::string sound = "keep";
  std::optional<double> lead_in;  // unset: the engine chooses
  std::optional<double> lead_out;
  std::optional<double> fade_length;
  std::string picky = "balanced";
  bool vary = true;
  std::string featuring = "only";
};

// The look of clips, which is also the look of the main brand kit.
struct ClipStyle {
  std::string length = "auto";
  std::string format = "9:16";
  std::string frame = "follow";
  std::string captions = "bold";
  std::string highlight = "yellow";
  std::string caption_size = "m";
  std::string caption_place = "lower";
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
};

// One video's own values for four clip-style fields (keys hook, hookPlace, broll, punchIns).
struct ProjectStyle {
  std::optional<bool> hook;
  std::optional<std::string> hook_place;
  std::optional<bool> broll;
  std::optional<bool> punch_ins;
  bool empty() const { return !hook && !hook_place && !broll && !punch_ins; }
};

struct ProjectName {
  std::string name;
  std::string folder;
};

// Deletion watermarks of one video: runs and labels at or below these ids count as deleted.
struct Forgotten {
  int64_t runs_through = 0;
  int64_t labels_through = 0;
  std::string at;
  bool set_up_again = false;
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
};

// The record default: what a command gets when there is no settings file.
Settings default_settings();

// A value that does not fit its record. `field` is the key of the offending field (empty
// when the value in a record's place is not an object), `expected` what it must be (empty
// for a repeated key).
struct RecordError : std::runtime_error {
  RecordError(std::string message, std::string field, std::string expected)
      : std::runtime_error(std::move(message)),
        field(std::move(field)),
        expected(std::move(expected)) {}
  std::string field;
  std::string expected;
};

// Where a JSON value sits in its document: one token per level, "." + key inside an object,
// "#" + index inside an array.
using JsonPath = std::vector<std::string>;
// The keys that occurred more than once in an object, by the path of that object. Parsed
// JSON keeps only the last of repeated keys, so the parser reports them here.
using RepeatedKeys = std::set<std::pair<JsonPath, std::string>>;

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
