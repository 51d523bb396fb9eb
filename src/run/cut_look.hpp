#pragma once
// The look of one highlight (CutLook) and the brand it is rendered with, turned into engine
// arguments: the caption, highlight, progress-bar, logo and end-card flags, and the compact
// JSON that follows --look.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/contract.hpp"
#include "lib/json_fields.hpp"
#include "settings/records.hpp"

namespace tovu {

struct CutLook {
  std::string captions;
  bool progress_bar = false;
  bool logo = false;
  bool end_card = false;
  std::optional<Json> music;  // as the interface describes it; null means unset
  std::string shape;
  std::string frame;
  static constexpr const char* kName = "struct CutLook";
  static constexpr const char* kShape = "a cut look";
  static void fields(auto& self, auto&& field) {
    field("captions", self.captions);
    field("progressBar", self.progress_bar);
    field("logo", self.logo);
    field("endCard", self.end_card);
    field("music", self.music);
    field("shape", self.shape);
    field("frame", self.frame);
  }
};

// Reads a look object; throws RecordError saying what does not fit.
CutLook read_cut_look(const Json& value);

// The clip style with the chosen brand kit's nine look fields laid over it (then migrated);
// the clip style unchanged when no kit has that id.
ClipStyle resolve_brand_kit(const Settings& settings, const std::optional<std::string>& kit_id);

std::vector<std::string> build_kit_args(const ClipStyle& style, bool brand, bool burn);
std::vector<std::string> logo_args(const ClipStyle& style);
// --end-card and the style's card, then --end-text for a subscribe line that has words; nothing
// without a logo file, whose card it is: every make leaves the card out then, as a recut does.
std::vector<std::string> end_card_args(const ClipStyle& style);
bool is_caption_colour(std::string_view text);
bool is_hex_colour(std::string_view text);
bool has_logo_file(const ClipStyle& style);

// {"format","frame","music","overlay":{...}} as compact JSON, keys in byte order.
std::string build_look_json(const ClipStyle& style, const CutLook& look);

}  // namespace tovu
