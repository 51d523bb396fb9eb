/*
 * Folds command-line flags, a run's stored settings and the look JSON into one RenderLook. Both
 * highlight builders lay their sources over the defaults in order, with the look JSON last, so a
 * value it names and the checks accept wins over the flag or the stored kit. apply_look_json does
 * that last step for both and passes music on to apply_music, which touches the look only once the
 * track is found as a file. Values of the wrong type are passed over, not reported; only a --look
 * text that is no JSON object is an error.
 */
#include "look.hpp"

#include "files.hpp"
#include "lib/text.hpp"

namespace tovu::standin {
namespace {

// Takes JSON of any shape: a non-object, a missing key or a value that is not text gives the
// fallback. Text that is there but empty is returned as it is.
std::string text_member(const Json& object, const char* key, const std::string& fallback) {
  // contains has to come before the lookup, since [] with a missing key on a const Json is
  // undefined.
  if (object.is_object() && object.contains(key) && object[key].is_string()) {
    return object[key].get<std::string>();
  }
  return fallback;
}

// A name with a slash, an empty one, "." and ".." are refused, so the joined path names an entry
// directly in the music folder.
bool bare_file_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The captions' style, size and place and the highlight colour, as a look or a run's kit names
// them; a value the engine does not know keeps what the look had.
void read_caption_look(RenderLook& look, const Json& object) {
  std::string captions = text_member(object, "captions", "");
  if (is_burned_caption_style(captions)) look.captions = captions;
  std::string size = text_member(object, "caption_size", "");
  if (words().caption_sizes.has(size)) look.caption_size = size;
  std::string place = text_member(object, "caption_place", "");
  if (words().caption_places.has(place)) look.caption_place = place;
  std::string highlight = text_member(object, "highlight", "");
  if (is_highlight_value(highlight)) look.highlight = highlight;
}

void apply_look_json(RenderLook& look, const Json& json) {
  if (!json.is_object()) return;
  look.format = text_member(json, "format", look.format);
  std::string frame = text_member(json, "frame", look.frame);
  // Any other word, such as "wide", leaves the framing as it was.
  if (frame == "follow" || frame == "centre" || frame == "fit") look.frame = frame;
  if (json.contains("overlay") && json["overlay"].is_object()) {
    const Json& o = json["overlay"];
    if (o.contains("bar") && o["bar"].is_boolean()) look.bar = o["bar"].get<bool>();
    look.logo = text_member(o, "logo", look.logo);
    look.logo_corner = text_member(o, "logo_corner", look.logo_corner);
    look.logo_size = text_member(o, "logo_size", look.logo_size);
    look.end_card = text_member(o, "end_card", look.end_card);
    look.end_text = text_member(o, "end_text", look.end_text);
    read_caption_look(look, o);
  }
  if (json.contains("music")) apply_music(look, json["music"]);
}

}  // namespace

Json parse_look_json(const std::string& text) {
  // With exceptions off, broken syntax comes back as a discarded value, so it ends in the same
  // UsageError as valid JSON of another type, such as an array.
  Json look = Json::parse(text, nullptr, false);
  if (look.is_discarded() || !look.is_object()) throw UsageError("--look needs a JSON object");
  return look;
}

void apply_music(RenderLook& look, const Json& music) {
  if (!music.is_object()) return;
  std::string track = text_member(music, "track", "");
  std::optional<fs::path> file;
  // Both prefixes are five characters long, hence substr(5): "tovu/calm.mp3" gives "calm.mp3".
  if (track.rfind("tovu/", 0) == 0 && bare_file_name(track.substr(5))) {
    if (auto dir = env_text("TOVU_MUSIC_DIR"); dir && !dir->empty()) {
      file = fs::path(*dir) / track.substr(5);
    }
  } else if (track.rfind("mine/", 0) == 0 && bare_file_name(track.substr(5))) {
    file = work_dir() / "music" / track.substr(5);
  }
  std::error_code ec;
  // Nothing in the look has changed up to here, so an unknown prefix, a refused name, an unset
  // TOVU_MUSIC_DIR or a missing file leaves any earlier music setting whole. The error code keeps
  // a failed lookup from throwing.
  if (!file || !fs::is_regular_file(*file, ec)) return;
  look.music = *file;
  if (music.contains("voice") && music["voice"].is_number()) {
    // Percent to factor: 80 gives 0.8, and 200 is held at 150 and gives 1.5. Without a number the
    // voice level stays as it was.
    look.voice_level = std::clamp(music["voice"].get<double>(), 0.0, 150.0) / 100;
  }
  // Unlike the voice, the music level starts again from this value, so a level set for an earlier
  // track does not carry over.
  look.music_level = 0.35;
  if (music.contains("music") && music["music"].is_number()) {
    look.music_level = std::clamp(music["music"].get<double>(), 0.0, 150.0) / 100;
  }
  // The new list replaces the old one, and entries that are not text are dropped.
  look.music_parts.clear();
  if (music.contains("parts") && music["parts"].is_array()) {
    for (const Json& part : music["parts"]) {
      if (part.is_string()) look.music_parts.push_back(part.get<std::string>());
    }
  }
  // Lowered under speech unless asked not to be.
  look.duck = !(music.contains("duck") && music["duck"].is_boolean() && !music["duck"].get<bool>());
}

RenderLook look_from_flags(const Args& args) {
  RenderLook look;
  look.format = args.value("format").value_or(look.format);
  look.quality = args.value("quality").value_or(look.quality);
  look.sound = args.value("sound").value_or(look.sound);
  look.bar = args.has("progress-bar");
  // The corner and size flags count only together with --logo; without it they are not read.
  if (auto logo = args.value("logo")) {
    look.logo = *logo;
    look.logo_corner = args.value("logo-corner").value_or("bottom-right");
    look.logo_size = args.value("logo-size").value_or("m");
  }
  look.end_card = args.value("end-card").value_or("none");
  look.end_text = args.value("end-text").value_or("");
  look.captions = args.value("captions").value_or(look.captions);
  look.caption_size = args.value("caption-size").value_or(look.caption_size);
  look.caption_place = args.value("caption-place").value_or(look.caption_place);
  look.highlight = args.value("highlight").value_or(look.highlight);
  return look;
}

RenderLook highlight_look(const Args& args, const Json& look_json) {
  RenderLook look = look_from_flags(args);
  look.size = args.value("size").value_or(look.size);
  // Only the word "fade", with blanks around it trimmed, turns fades on; the length below is taken
  // either way, held to 0 to 5 seconds.
  look.fade_joins = trim(args.value("joins").value_or("cut")) == "fade";
  if (auto fade = args.number("fade-length")) look.fade_s = std::clamp(*fade, 0.0, 5.0);
  apply_look_json(look, look_json);
  return look;
}

RenderLook stored_highlight_look(const Json& settings, const Json& look_json) {
  RenderLook look;
  look.format = text_member(settings, "format", look.format);
  look.quality = text_member(settings, "quality", look.quality);
  look.size = text_member(settings, "size", look.size);
  look.sound = text_member(settings, "sound", look.sound);
  if (settings.is_object() && settings.contains("fade_length") &&
      settings["fade_length"].is_number()) {
    look.fade_s = std::clamp(settings["fade_length"].get<double>(), 0.0, 5.0);
  }
  if (settings.is_object() && settings.contains("kit") && settings["kit"].is_object()) {
    const Json& kit = settings["kit"];
    if (kit.contains("progress_bar") && kit["progress_bar"].is_boolean()) {
      look.bar = kit["progress_bar"].get<bool>();
    }
    look.logo = text_member(kit, "logo", "");
    // A kit with a logo but no corner puts it at "bottom-right"; a kit without a logo gets "off".
    // The logo has to be read first for this.
    look.logo_corner = text_member(kit, "logo_corner", look.logo.empty() ? "off" : "bottom-right");
    look.logo_size = text_member(kit, "logo_size", "m");
    look.end_card = text_member(kit, "end_card", "none");
    look.end_text = text_member(kit, "end_text", "");
    read_caption_look(look, kit);
  }
  apply_look_json(look, look_json);
  return look;
}

// The flags count by being there, and the look is asked only when none of them is given. An
// overlay without a captions text counts as "none".
bool captions_wanted(const Args& args, const Json& look) {
  if (args.has("burn-captions") || args.has("transcribe") || args.has("captions")) return true;
  if (look.is_object() && look.contains("overlay") && look["overlay"].is_object()) {
    std::string captions = text_member(look["overlay"], "captions", "none");
    return captions != "none";
  }
  return false;
}

}  // namespace tovu::standin
