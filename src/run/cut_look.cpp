/*
 * Turns a clip style, optionally with a brand kit laid over it, into what the engine needs to draw
 * captions, logo, progress bar and end card. Two outputs are built from it. build_kit_args makes
 * separate flags and leaves out what needs no saying, while build_look_json writes a full object
 * in which unknown words become defaults or null. In the JSON, the CutLook says which parts are
 * switched on and the ClipStyle supplies most of their details. Both outputs ask has_logo_file
 * first, since the logo and the end card depend on that file.
 */
#include "run/cut_look.hpp"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "command/command.hpp"
#include "lib/text.hpp"
#include "run/arg_list.hpp"
#include "run/engine_flags.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_migrations.hpp"

namespace tovu {

namespace {

// The subscribe card's text as the engine gets it, or none.
std::optional<std::string> end_text_of(const ClipStyle& style) {
  // Trimmed before it is cut, so leading blanks don't use up the 80 characters and a text of
  // blanks alone counts as none.
  std::string text = trim(style.end_text);
  if (text.empty()) return std::nullopt;
  return first_chars(text, 80);
}

}  // namespace

CutLook read_cut_look(const Json& value) {
  return read_record<CutLook>(value);
}

// Works on a copy, so the settings stay as they are. The caption style (captions) is not among the
// copied fields and remains the clip style's own, whichever kit is chosen.
ClipStyle resolve_brand_kit(const Settings& settings, const std::optional<std::string>& kit_id) {
  ClipStyle style = settings.clip_style;
  if (!kit_id) return style;
  auto kit = std::find_if(settings.brand_kits.begin(), settings.brand_kits.end(),
                          [&](const BrandKit& k) { return k.id == *kit_id; });
  if (kit == settings.brand_kits.end()) return style;
  style.caption_size = kit->caption_size;
  style.caption_place = kit->caption_place;
  style.logo = kit->logo;
  style.logo_corner = kit->logo_corner;
  style.logo_size = kit->logo_size;
  style.end_card = kit->end_card;
  style.end_text = kit->end_text;
  style.highlight = kit->highlight;
  style.progress_bar = kit->progress_bar;
  // Has to follow the copying: the kit's values arrive as stored, and a migration done earlier
  // would miss them.
  migrate_legacy_style_values(style);
  return style;
}

// "#1aF09c" passes; "#fff" fails on its length of 4. The size test comes first, so an empty text
// never reaches text[0].
bool is_hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool is_caption_colour(std::string_view text) {
  return is_caption_colour_name(text) || is_hex_colour(text);
}

bool has_logo_file(const ClipStyle& style) {
  std::string path = trim(style.logo);
  if (path.empty()) return false;
  // With the error code, a path that can't be examined gives false instead of an exception. A
  // folder is refused too, as the logo must be a file.
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::vector<std::string> logo_args(const ClipStyle& style) {
  if (style.logo_corner == "off" || !has_logo_file(style)) return {};
  std::vector<std::string> args = {"--logo", trim(style.logo)};
  // "bottom-right" and the size "m" are sent as no flag at all, and so is a word not known here.
  // build_look_json spells out the same two as its fallbacks.
  if (one_of(style.logo_corner, {"top-left", "top-right", "bottom-left"})) {
    push(args, {"--logo-corner", style.logo_corner});
  }
  if (one_of(style.logo_size, {"s", "l"})) push(args, {"--logo-size", style.logo_size});
  return args;
}

std::vector<std::string> end_card_args(const ClipStyle& style) {
  if (!one_of(style.end_card, {"card", "subscribe"}) || !has_logo_file(style)) return {};
  std::vector<std::string> args = {"--end-card", style.end_card};
  if (style.end_card == "subscribe") {
    if (auto text = end_text_of(style)) push(args, {"--end-text", *text});
  }
  return args;
}

// burn lets the caption flags in, brand the bar, logo and end card. With brand alone the list
// starts at the highlight; with burn alone it ends after the caption flags, or after the highlight
// for a colour caption style; with neither it is empty.
std::vector<std::string> build_kit_args(const ClipStyle& style, bool brand, bool burn) {
  std::vector<std::string> args;
  if (burn) {
    if (is_engine_caption_style(style.captions)) {
      push(args, {"--captions", style.captions});
    }
    auto sizes = caption_args(style);
    args.insert(args.end(), sizes.begin(), sizes.end());
    // The highlight colour belongs to the captions as well as to the brand, so a colour caption
    // style still gets it without the brand.
    if (!brand && !is_colour_caption_style(style.captions)) return args;
  } else if (!brand) {
    return args;
  }
  append(args, highlight_args(style.highlight));
  if (!brand) return args;
  if (style.progress_bar) args.push_back("--progress-bar");
  auto logo = logo_args(style);
  args.insert(args.end(), logo.begin(), logo.end());
  append(args, end_card_args(style));
  return args;
}

std::string build_look_json(const ClipStyle& style, const CutLook& look) {
  // nlohmann::json keeps object members in ascending byte order of their keys.
  using Sorted = nlohmann::json;
  bool logo_file = has_logo_file(style);
  Sorted overlay = Sorted::object();
  overlay["captions"] = is_burned_caption_style(look.captions) ? look.captions : "none";
  overlay["highlight"] = is_caption_colour(style.highlight) ? style.highlight : usual_caption_colour();
  overlay["bar"] = look.progress_bar;
  // The end card needs the logo file even when the logo itself is switched off. With logo false
  // and end_card true, the path is written here while logo_corner becomes "off".
  overlay["logo"] = logo_file && (look.logo || look.end_card) ? Sorted(trim(style.logo)) : nullptr;
  overlay["logo_corner"] = !look.logo ? "off"
                           : one_of(style.logo_corner, {"top-left", "top-right", "bottom-left"})
                               ? style.logo_corner
                               : "bottom-right";
  overlay["logo_size"] = one_of(style.logo_size, {"s", "m", "l"}) ? style.logo_size : "m";
  const Words& known = words();
  overlay["caption_size"] = known.caption_sizes.has(style.caption_size)
                                ? style.caption_size
                                : known.caption_sizes.usual;
  overlay["caption_place"] = known.caption_places.has(style.caption_place)
                                 ? style.caption_place
                                 : known.caption_places.usual;
  std::string end_card = "none";
  // Here the look decides whether there is a card, and the style only which one: any style word
  // other than "subscribe" gives "card". end_card_args differs, sending nothing for a word it
  // doesn't know.
  if (logo_file && look.end_card) end_card = style.end_card == "subscribe" ? "subscribe" : "card";
  overlay["end_card"] = end_card;
  auto end_text = end_card == "subscribe" ? end_text_of(style) : std::nullopt;
  overlay["end_text"] = end_text ? Sorted(*end_text) : nullptr;

  Sorted outer = Sorted::object();
  outer["overlay"] = std::move(overlay);
  // Going through text rebuilds the music as Sorted, so its nested objects get their keys in byte
  // order too. Invalid UTF-8 is replaced on the way, because a strict dump would throw on it.
  outer["music"] =
      look.music && look.music->is_object()
          ? Sorted::parse(look.music->dump(-1, ' ', false, Json::error_handler_t::replace))
          : nullptr;
  outer["format"] = known.shapes.has(look.shape) ? Sorted(look.shape) : nullptr;
  outer["frame"] = one_of(look.frame, {"follow", "centre"}) ? look.frame : "fit";
  return outer.dump(-1, ' ', false, Sorted::error_handler_t::replace);
}

}  // namespace tovu
