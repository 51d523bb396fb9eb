#pragma once
// The look records the interface changes: advanced settings, the clip style (the main brand
// kit), the further brand kits, and per video a project style and a chosen kit.
#include <string>
#include <string_view>
#include <vector>

#include "settings/records.hpp"
#include "settings/settings_view.hpp"

namespace tovu {

struct App;

inline constexpr size_t kMaxBrandKits = 12;
inline constexpr const char* kUnknownVideo = "That isn't a video Tovu knows.";
inline constexpr const char* kKitGone = "That brand kit isn't there any more.";

// True when the trimmed path ends in .png, .jpg, .jpeg or .webp (any letter case) and names
// an existing file that is not a folder.
bool is_logo_picture(const std::string& path);
// Grants the trimmed logo file, then its canonical alias, to the file protocol.
void grant_logo_access(App& app, const std::string& path);

// 1 to 24 ASCII letters or digits.
bool is_kit_id(std::string_view id);
// The kits set_brand_kits keeps: valid ids, each id once, at most twelve, names and end texts
// shaped.
std::vector<BrandKit> keep_brand_kits(const std::vector<BrandKit>& kits);

SettingsView set_advanced(App& app, const Advanced& advanced);
SettingsView set_clip_style(App& app, const ClipStyle& style);
SettingsView set_brand_kits(App& app, const std::vector<BrandKit>& kits,
                            const std::string& main_name);
SettingsView set_project_style(App& app, const std::string& file_hash, const ProjectStyle& style,
                               bool clear);
SettingsView set_project_kit(App& app, const std::string& file_hash, const std::string& kit);

}  // namespace tovu
