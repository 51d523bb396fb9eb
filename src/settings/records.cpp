#include "settings/records.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

namespace tovu {
namespace {

// ---- field lists, in declaration order (also the written order) ----

template <class A, class V>
requires std::same_as<std::remove_const_t<A>, Advanced>
void fields(A& a, V&& v) {
  v("format", a.format);
  v("quality", a.quality);
  v("size", a.size);
  v("captions", a.captions);
  v("sound", a.sound);
  v("lead_in", a.lead_in);
  v("lead_out", a.lead_out);
  v("fade_length", a.fade_length);
  v("picky", a.picky);
  v("vary", a.vary);
  v("featuring", a.featuring);
}

template <class S, class V>
requires std::same_as<std::remove_const_t<S>, ClipStyle>
void fields(S& s, V&& v) {
  v("length", s.length);
  v("format", s.format);
  v("frame", s.frame);
  v("captions", s.captions);
  v("highlight", s.highlight);
  v("caption_size", s.caption_size);
  v("caption_place", s.caption_place);
  v("punch_ins", s.punch_ins);
  v("editor_files", s.editor_files);
  v("broll", s.broll);
  v("hook", s.hook);
  v("hook_place", s.hook_place);
  v("progress_bar", s.progress_bar);
  v("logo", s.logo);
  v("logo_corner", s.logo_corner);
  v("logo_size", s.logo_size);
  v("end_card", s.end_card);
  v("end_text", s.end_text);
  v("language", s.language);
  v("brand", s.brand);
}

template <class K, class V>
requires std::same_as<std::remove_const_t<K>, BrandKit>
void fields(K& k, V&& v) {
  v("id", k.id);
  v("name", k.name);
  v("caption_size", k.caption_size);
  v("caption_place", k.caption_place);
  v("logo", k.logo);
  v("logo_corner", k.logo_corner);
  v("logo_size", k.logo_size);
  v("end_card", k.end_card);
  v("end_text", k.end_text);
  v("highlight", k.highlight);
  v("progress_bar", k.progress_bar);
}

template <class P, class V>
requires std::same_as<std::remove_const_t<P>, ProjectStyle>
void fields(P& p, V&& v) {
  v("hook", p.hook);
  v("hookPlace", p.hook_place);
  v("broll", p.broll);
  v("punchIns", p.punch_ins);
}

template <class N, class V>
requires std::same_as<std::remove_const_t<N>, ProjectName>
void fields(N& n, V&& v) {
  v("name", n.name);
  v("folder", n.folder);
}

template <class F, class V>
requires std::same_as<std::remove_const_t<F>, Forgotten>
void fields(F& f, V&& v) {
  v("runs_through", f.runs_through);
  v("labels_through", f.labels_through);
  v("at", f.at);
  v("set_up_again", f.set_up_again);
}

template <class S, class V>
requires std::same_as<std::remove_const_t<S>, Settings>
void fields(S& s, V&& v) {
  v("anthropic_api_key", s.anthropic_api_key);
  v("use_api", s.use_api);
  v("claude_rank", s.claude_rank);
  v("show_recents", s.show_recents);
  v("hidden_recents", s.hidden_recents);
  v("forgotten", s.forgotten);
  v("project_names", s.project_names);
  v("hwaccel", s.hwaccel);
  v("make_ahead", s.make_ahead);
  v("tighten_clips", s.tighten_clips);
  v("seen_version", s.seen_version);
  v("output_dir", s.output_dir);
  v("advanced", s.advanced);
  v("default_output", s.default_output);
  v("default_length", s.default_length);
  v("default_stills", s.default_stills);
  v("default_preset", s.default_preset);
  v("default_pace", s.default_pace);
  v("pace_auto_offered", s.pace_auto_offered);
  v("default_joins", s.default_joins);
  v("default_moments", s.default_moments);
  v("default_mode", s.default_mode);
  v("onboarded", s.onboarded);
  v("transcribe", s.transcribe);
  v("clip_style", s.clip_style);
  v("brand_kits", s.brand_kits);
  v("brand_kit_name", s.brand_kit_name);
  v("project_kits", s.project_kits);
  v("project_styles", s.project_styles);
}

template <class R>
constexpr const char* type_name() {
  if constexpr (std::is_same_v<R, Settings>) return "struct Settings";
  if constexpr (std::is_same_v<R, Advanced>) return "struct Advanced";
  if constexpr (std::is_same_v<R, ClipStyle>) return "struct ClipStyle";
  if constexpr (std::is_same_v<R, BrandKit>) return "struct BrandKit";
  if constexpr (std::is_same_v<R, ProjectStyle>) return "struct ProjectStyle";
  if constexpr (std::is_same_v<R, ProjectName>) return "struct ProjectName";
  if constexpr (std::is_same_v<R, Forgotten>) return "struct Forgotten";
}

template <class R>
constexpr bool is_record =
    std::is_same_v<R, Settings> || std::is_same_v<R, Advanced> || std::is_same_v<R, ClipStyle> ||
    std::is_same_v<R, BrandKit> || std::is_same_v<R, ProjectStyle> ||
    std::is_same_v<R, ProjectName> || std::is_same_v<R, Forgotten>;

// ---- reading ----

struct Reader {
  const RepeatedKeys& repeated;

  static std::string where(const JsonPath& at) {
    std::string text;
    for (const auto& token : at) {
      if (token[0] == '#') {
        text += "[" + token.substr(1) + "]";
      } else {
        if (!text.empty()) text += ".";
        text += token.substr(1);
      }
    }
    return text;
  }

  static std::string leaf(const JsonPath& at) {
    for (auto it = at.rbegin(); it != at.rend(); ++it) {
      if ((*it)[0] == '.') return it->substr(1);
    }
    return "";
  }

  [[noreturn]] static void misfit(const Json& value, const JsonPath& at,
                                  const std::string& expected) {
    std::string message =
        "invalid type: " + std::string(value.type_name()) + ", expected " + expected;
    if (!at.empty()) message += ", at " + where(at);
    throw RecordError(message, leaf(at), expected);
  }

  void read(const Json& v, const JsonPath& at, std::string& out) const {
    if (!v.is_string()) misfit(v, at, "text");
    out = v.get<std::string>();
  }
  void read(const Json& v, const JsonPath& at, bool& out) const {
    if (!v.is_boolean()) misfit(v, at, "true or false");
    out = v.get<bool>();
  }
  void read(const Json& v, const JsonPath& at, uint32_t& out) const {
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= kMax
                                       : v.is_number_integer() && v.get<int64_t>() >= 0 &&
                                             static_cast<uint64_t>(v.get<int64_t>()) <= kMax;
    if (!fits) {
      misfit(v, at, "a whole number from 0 to 4294967295");
    }
    out = static_cast<uint32_t>(v.get<uint64_t>());
  }
  void read(const Json& v, const JsonPath& at, int64_t& out) const {
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    bool fits = v.is_number_integer() && (!v.is_number_unsigned() || v.get<uint64_t>() <= kMax);
    if (!fits) misfit(v, at, "a whole number");
    out = v.get<int64_t>();
  }
  void read(const Json& v, const JsonPath& at, std::optional<double>& out) const {
    if (v.is_null()) {
      out.reset();
      return;
    }
    if (!v.is_number()) misfit(v, at, "a number or null");
    out = v.get<double>();
  }
  void read(const Json& v, const JsonPath& at, std::optional<bool>& out) const {
    if (v.is_null()) {
      out.reset();
      return;
    }
    if (!v.is_boolean()) misfit(v, at, "true, false or null");
    out = v.get<bool>();
  }
  void read(const Json& v, const JsonPath& at, std::optional<std::string>& out) const {
    if (v.is_null()) {
      out.reset();
      return;
    }
    if (!v.is_string()) misfit(v, at, "text or null");
    out = v.get<std::string>();
  }
  void read(const Json& v, const JsonPath& at, std::vector<std::string>& out) const {
    if (!v.is_array()) misfit(v, at, "a list of texts");
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
      JsonPath element = at;
      element.push_back("#" + std::to_string(i));
      read(v[i], element, out.emplace_back());
    }
  }
  void read(const Json& v, const JsonPath& at, std::vector<BrandKit>& out) const {
    if (!v.is_array()) misfit(v, at, "a list of brand kits");
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
      JsonPath element = at;
      element.push_back("#" + std::to_string(i));
      out.push_back(record<BrandKit>(v[i], element));
    }
  }
  // A map keeps the later of two entries with the same key, as the parsed object already did.
  template <class T>
  void read(const Json& v, const JsonPath& at, std::map<std::string, T>& out) const {
    if (!v.is_object()) misfit(v, at, "an object");
    out.clear();
    for (const auto& [key, value] : v.items()) {
      JsonPath entry = at;
      entry.push_back("." + key);
      read(value, entry, out[key]);
    }
  }
  template <class R>
  requires is_record<R>
  void read(const Json& v, const JsonPath& at, R& out) const { out = record<R>(v, at); }

  template <class R>
  R record(const Json& v, const JsonPath& at, R start = R{}) const {
    if (!v.is_object()) misfit(v, at, type_name<R>());
    R out = std::move(start);
    for (const auto& [key, value] : v.items()) {
      bool known = false;
      fields(out, [&](const char* name, auto& field) {
        if (known || key != name) return;
        known = true;
        if (repeated.count({at, key})) {
          throw RecordError(
              "duplicate field `" + key + "`" + (at.empty() ? "" : " in " + where(at)), key, "");
        }
        JsonPath inner = at;
        inner.push_back("." + key);
        read(value, inner, field);
      });
    }
    return out;
  }
};

// ---- writing ----

template <class R>
constexpr bool is_plain_record = is_record<R> && !std::is_same_v<R, ProjectStyle>;

template <class R>
requires is_plain_record<R> Json write(const R& r);
template <class T>
Json write(const std::map<std::string, T>& v);

Json write(const std::string& v) {
  return v;
}
Json write(bool v) {
  return v;
}
Json write(uint32_t v) {
  return v;
}
Json write(int64_t v) {
  return v;
}
Json write(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}
Json write(const std::vector<std::string>& v) {
  Json out = Json::array();
  for (const auto& e : v) out.push_back(e);
  return out;
}
Json write(const std::vector<BrandKit>& v) {
  return to_json(v);
}
Json write(const ProjectStyle& v) {
  return to_json(v);
}

template <class R>
requires is_plain_record<R> Json write(const R& r) {
  Json out = Json::object();
  fields(r, [&](const char* name, const auto& field) { out[name] = write(field); });
  return out;
}

template <class T>
Json write(const std::map<std::string, T>& v) {
  Json out = Json::object();
  for (const auto& [key, value] : v) out[key] = write(value);
  return out;
}

}  // namespace

Settings default_settings() {
  return Settings{};
}

Settings read_settings(const Json& value, const RepeatedKeys& repeated) {
  // Three fields read differently when their key is absent than the record default says.
  Settings start;
  start.pace_auto_offered = false;
  start.default_joins = "cut";
  start.onboarded = true;
  return Reader{repeated}.record<Settings>(value, {}, std::move(start));
}

Advanced read_advanced(const Json& value, const RepeatedKeys& repeated, const JsonPath& at) {
  return Reader{repeated}.record<Advanced>(value, at);
}
ClipStyle read_clip_style(const Json& value, const RepeatedKeys& repeated, const JsonPath& at) {
  return Reader{repeated}.record<ClipStyle>(value, at);
}
BrandKit read_brand_kit(const Json& value, const RepeatedKeys& repeated, const JsonPath& at) {
  return Reader{repeated}.record<BrandKit>(value, at);
}
ProjectStyle read_project_style(const Json& value, const RepeatedKeys& repeated,
                                const JsonPath& at) {
  return Reader{repeated}.record<ProjectStyle>(value, at);
}

Json to_json(const Settings& settings) {
  return write(settings);
}
Json to_json(const Advanced& advanced) {
  return write(advanced);
}
Json to_json(const ClipStyle& style) {
  return write(style);
}
Json to_json(const BrandKit& kit) {
  return write(kit);
}

Json to_json(const ProjectStyle& style) {
  Json out = Json::object();
  fields(style, [&](const char* name, const auto& field) {
    if (field) out[name] = *field;
  });
  return out;
}

Json to_json(const std::vector<BrandKit>& kits) {
  Json out = Json::array();
  for (const auto& kit : kits) out.push_back(write(kit));
  return out;
}

Json to_json(const std::map<std::string, std::string>& project_kits) {
  return write(project_kits);
}
Json to_json(const std::map<std::string, ProjectStyle>& project_styles) {
  return write(project_styles);
}

}  // namespace tovu
