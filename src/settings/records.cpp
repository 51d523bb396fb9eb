/*
 * Converts the settings records to and from JSON by handing each to shared templates. Most readers
 * pass straight through; read_settings first prepares a starting record, whose values stand
 * wherever the document has no key.
 */
#include "settings/records.hpp"

namespace tovu {

Settings default_settings() {
  // With no file, default_joins is "fade" and onboarded is false, unlike a file that lacks those
  // keys.
  return Settings{};
}

Settings read_settings(const Json& value, const RepeatedKeys& repeated) {
  // Three fields read differently when their key is absent than the record default says.
  Settings start;
  // False here lets migrate_pace_once still move an old "standard" pace when the file has no such
  // key.
  start.pace_auto_offered = false;
  start.default_joins = "cut";
  start.onboarded = true;
  // The empty path marks the settings as the document's root.
  return JsonReader(repeated).record<Settings>(value, {}, std::move(start));
}

Advanced read_advanced(const Json& value, const RepeatedKeys& repeated, const JsonPath& at) {
  return read_record<Advanced>(value, repeated, at);
}
ClipStyle read_clip_style(const Json& value, const RepeatedKeys& repeated, const JsonPath& at) {
  return read_record<ClipStyle>(value, repeated, at);
}
BrandKit read_brand_kit(const Json& value, const RepeatedKeys& repeated, const JsonPath& at) {
  return read_record<BrandKit>(value, repeated, at);
}
ProjectStyle read_project_style(const Json& value, const RepeatedKeys& repeated,
                                const JsonPath& at) {
  return read_record<ProjectStyle>(value, repeated, at);
}

Json to_json(const Settings& settings) {
  return write_record(settings);
}
Json to_json(const Advanced& advanced) {
  return write_record(advanced);
}
Json to_json(const ClipStyle& style) {
  return write_record(style);
}
Json to_json(const BrandKit& kit) {
  return write_record(kit);
}

Json to_json(const ProjectStyle& style) {
  return write_record(style);
}

// Lists and maps have no fields function of their own, so they go through write_json instead of
// write_record.
Json to_json(const std::vector<BrandKit>& kits) {
  return write_json(kits);
}

Json to_json(const std::map<std::string, std::string>& project_kits) {
  return write_json(project_kits);
}
Json to_json(const std::map<std::string, ProjectStyle>& project_styles) {
  return write_json(project_styles);
}

}  // namespace tovu
