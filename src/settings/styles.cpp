/*
 * Stores the look choices made in the interface. The setters edit the record inside
 * change_settings and answer with a view loaded again afterwards, so the caller sees the stored
 * state with migrations applied. Kits and videos are tied by kit id: replacing the kits drops the
 * choices that no longer match, and choosing a kit requires that it exists.
 */
#include "settings/styles.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "command/app.hpp"
#include "lib/digest.hpp"
#include "command/grants.hpp"
#include "lib/text.hpp"
#include "settings/keys.hpp"
#include "settings/settings_file.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

SettingsView answer(App& app) {
  return load_settings_view(credential_store(app));
}

void check_file_hash(const std::string& file_hash) {
  if (!is_file_hash(file_hash)) throw CommandError(kUnknownVideo);
}

}  // namespace

bool is_logo_picture(const std::string& path) {
  std::string trimmed = trim(path);
  std::string name = fs::path(trimmed).filename().string();
  size_t dot = name.rfind('.');
  // A dot at the start marks a hidden file, so ".png" alone has no extension here.
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  std::string extension = name.substr(dot + 1);
  // Lowers ASCII letters only, whatever the locale: "PNG" becomes "png".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  if (extension != "png" && extension != "jpg" && extension != "jpeg" && extension != "webp") {
    return false;
  }
  std::error_code error;
  // With the error argument, a path that cannot be examined gives false instead of an exception.
  return fs::is_regular_file(trimmed, error);
}

void grant_logo_access(App& app, const std::string& path) {
  if (app.grants) grant_file_access(*app.grants, trim(path));
}

bool is_kit_id(std::string_view id) {
  return !id.empty() && id.size() <= 24 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

std::vector<BrandKit> keep_brand_kits(const std::vector<BrandKit>& kits) {
  std::vector<BrandKit> kept;
  std::set<std::string> ids;
  for (const auto& kit : kits) {
    // The limit counts kept kits, not given ones: thirteen kits of which one repeats an id still
    // yield twelve.
    if (kept.size() == kMaxBrandKits) break;
    // The first kit with an id wins. An invalid id is refused before it can enter the set.
    if (!is_kit_id(kit.id) || !ids.insert(kit.id).second) continue;
    BrandKit shaped = kit;
    shaped.name = collapse_white_space(kit.name, 40);
    shaped.end_text = first_chars(kit.end_text, 80);
    kept.push_back(std::move(shaped));
  }
  return kept;
}

SettingsView set_advanced(App& app, const Advanced& advanced) {
  change_settings([&](Settings& s) { s.advanced = advanced; });
  return answer(app);
}

SettingsView set_clip_style(App& app, const ClipStyle& style) {
  if (is_logo_picture(style.logo)) grant_logo_access(app, style.logo);
  // Stored as it came, an early version's value included: every load brings it up to date,
  // so the view answered already shows today's value.
  change_settings([&](Settings& s) { s.clip_style = style; });
  return answer(app);
}

SettingsView set_brand_kits(App& app, const std::vector<BrandKit>& kits,
                            const std::string& main_name) {
  std::vector<BrandKit> kept = keep_brand_kits(kits);
  for (const auto& kit : kept) {
    if (is_logo_picture(kit.logo)) grant_logo_access(app, kit.logo);
  }
  change_settings([&](Settings& s) {
    // Compared with the kept kits, so a video whose kit was refused or cut off by the limit loses
    // its choice as well. Done in the same change as the new list, so the two are saved together.
    std::erase_if(s.project_kits, [&](const auto& entry) {
      return std::none_of(kept.begin(), kept.end(),
                          [&](const BrandKit& kit) { return kit.id == entry.second; });
    });
    s.brand_kits = kept;
    s.brand_kit_name = collapse_white_space(main_name, 40);
  });
  return answer(app);
}

SettingsView set_project_style(App& app, const std::string& file_hash, const ProjectStyle& style,
                               bool clear) {
  check_file_hash(file_hash);
  change_settings([&](Settings& s) {
    if (clear) {
      s.project_styles.erase(file_hash);
      return;
    }
    ProjectStyle merged;
    if (auto it = s.project_styles.find(file_hash); it != s.project_styles.end()) {
      merged = it->second;
    }
    // Only the fields given replace stored ones: a style with just a hook leaves the stored
    // punch_ins alone. An absent field therefore cannot unset a value; `clear` removes the whole
    // entry.
    if (style.hook) merged.hook = style.hook;
    if (style.hook_place) merged.hook_place = style.hook_place;
    if (style.broll) merged.broll = style.broll;
    if (style.punch_ins) merged.punch_ins = style.punch_ins;
    // An entry with nothing set is removed, so the map does not collect empty styles.
    if (merged.empty()) {
      s.project_styles.erase(file_hash);
    } else {
      s.project_styles[file_hash] = merged;
    }
  });
  return answer(app);
}

SettingsView set_project_kit(App& app, const std::string& file_hash, const std::string& kit) {
  check_file_hash(file_hash);
  change_settings([&](Settings& s) {
    if (kit.empty()) {
      s.project_kits.erase(file_hash);
      return;
    }
    // Checked against the record loaded under the lock, so a kit removed by another window is
    // noticed. The throw leaves change_settings before anything is saved.
    bool known = std::any_of(s.brand_kits.begin(), s.brand_kits.end(),
                             [&](const BrandKit& k) { return k.id == kit; });
    if (!known) throw CommandError(kKitGone);
    s.project_kits[file_hash] = kit;
  });
  return answer(app);
}

}  // namespace tovu
