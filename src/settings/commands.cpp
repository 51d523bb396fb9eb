#include "settings/commands.hpp"

#include "lib/app.hpp"
#include "settings/key_commands.hpp"
#include "settings/keys.hpp"
#include "settings/preferences.hpp"
#include "settings/styles.hpp"

namespace tovu {
namespace {

// The sentence a record argument that does not fit gets, after "it must be ".
std::string argument_problem(const RecordError& e, const char* shape) {
  if (e.field.empty()) return e.what();
  if (e.expected.empty()) return std::string(shape) + " that names “" + e.field + "” once";
  return std::string(shape) + " whose “" + e.field + "” is " + e.expected;
}

template <auto read>
RecordCheck record_check(const char* shape) {
  return [shape](const Json& value) {
    try {
      read(value, RepeatedKeys{}, JsonPath{});
    } catch (const RecordError& e) {
      throw ArgumentProblem(argument_problem(e, shape));
    }
  };
}

Reply view_reply(const SettingsView& view) {
  return serialize_settings_view(view);
}

std::vector<BrandKit> read_kits(const Json& list) {
  std::vector<BrandKit> kits;
  for (const auto& element : list) kits.push_back(read_brand_kit(element));
  return kits;
}

std::optional<uint32_t> opt_u32(const Args& args, const std::string& key) {
  auto value = args.opt_count(key);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

}  // namespace

void register_settings_commands(Dispatcher& dispatcher) {
  dispatcher.add({"settings", Runs::Task, {}, [](CallContext& ctx, const Args&) {
                    return view_reply(load_settings_view(credential_store(ctx.app)));
                  }});

  auto flag = [](const char* key) { return ArgSpec{key, ArgType::Flag, true}; };
  auto text = [](const char* key) { return ArgSpec{key, ArgType::Text, true}; };
  dispatcher.add(
      {"set_preferences",
       Runs::Task,
       {flag("useApi"), flag("claudeRank"), flag("showRecents"), flag("hwaccel"), flag("makeAhead"),
        flag("tightenClips"), text("seenVersion"), text("outputDir"), text("defaultOutput"),
        text("defaultLength"), ArgSpec{"defaultStills", ArgType::Count, true},
        text("defaultPreset"), text("defaultPace"), text("defaultJoins"), text("defaultMoments"),
        text("defaultMode"), flag("onboarded"), flag("transcribe")},
       [](CallContext& ctx, const Args& a) {
         PreferenceArgs p;
         p.use_api = a.opt_flag("useApi");
         p.claude_rank = a.opt_flag("claudeRank");
         p.show_recents = a.opt_flag("showRecents");
         p.hwaccel = a.opt_flag("hwaccel");
         p.make_ahead = a.opt_flag("makeAhead");
         p.tighten_clips = a.opt_flag("tightenClips");
         p.seen_version = a.opt_text("seenVersion");
         p.output_dir = a.opt_text("outputDir");
         p.default_output = a.opt_text("defaultOutput");
         p.default_length = a.opt_text("defaultLength");
         p.default_stills = opt_u32(a, "defaultStills");
         p.default_preset = a.opt_text("defaultPreset");
         p.default_pace = a.opt_text("defaultPace");
         p.default_joins = a.opt_text("defaultJoins");
         p.default_moments = a.opt_text("defaultMoments");
         p.default_mode = a.opt_text("defaultMode");
         p.onboarded = a.opt_flag("onboarded");
         p.transcribe = a.opt_flag("transcribe");
         return view_reply(apply_preferences(ctx.app, p));
       }});

  dispatcher.add({"set_advanced",
                  Runs::Task,
                  {{"advanced", ArgType::Record, false,
                    record_check<read_advanced>("an advanced-settings object")}},
                  [](CallContext& ctx, const Args& a) {
                    return view_reply(set_advanced(ctx.app, read_advanced(a.json("advanced"))));
                  }});

  dispatcher.add(
      {"set_clip_style",
       Runs::Task,
       {{"style", ArgType::Record, false, record_check<read_clip_style>("a clip style")}},
       [](CallContext& ctx, const Args& a) {
         return view_reply(set_clip_style(ctx.app, read_clip_style(a.json("style"))));
       }});

  dispatcher.add({"set_brand_kits",
                  Runs::Task,
                  {{"kits", ArgType::Records, false,
                    record_check<read_brand_kit>("a list of brand kits, each")},
                   {"mainName", ArgType::Text}},
                  [](CallContext& ctx, const Args& a) {
                    return view_reply(
                        set_brand_kits(ctx.app, read_kits(a.json("kits")), a.text("mainName")));
                  }});

  dispatcher.add({"set_project_kit",
                  Runs::Task,
                  {{"fileHash", ArgType::Text}, {"kit", ArgType::Text}},
                  [](CallContext& ctx, const Args& a) {
                    return view_reply(set_project_kit(ctx.app, a.text("fileHash"), a.text("kit")));
                  }});

  dispatcher.add(
      {"set_project_style",
       Runs::Task,
       {{"fileHash", ArgType::Text},
        {"style", ArgType::Record, false, record_check<read_project_style>("a project style")},
        {"clear", ArgType::Flag, true}},
       [](CallContext& ctx, const Args& a) {
         return view_reply(set_project_style(ctx.app, a.text("fileHash"),
                                             read_project_style(a.json("style")),
                                             a.opt_flag("clear").value_or(false)));
       }});

  dispatcher.add(
      {"set_api_key", Runs::Task, {{"key", ArgType::Text}}, [](CallContext& ctx, const Args& a) {
         return view_reply(set_api_key(ctx.app, a.text("key")));
       }});

  dispatcher.add(
      {"set_stock_key", Runs::Task, {{"key", ArgType::Text}}, [](CallContext& ctx, const Args& a) {
         return view_reply(set_stock_key(ctx.app, a.text("key")));
       }});
}

}  // namespace tovu
