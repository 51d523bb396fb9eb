// What a saved clip is made of: its kept ranges, its look, the parts rendered, the key of a
// clip made ahead, and the editor file that describes the parts.
#include <algorithm>
#include <cmath>

#include "clip_steps.hpp"
#include "lib/digest.hpp"
#include "look.hpp"

namespace tovu::standin {

// The clip's range minus the words cut out of it.
std::vector<std::pair<double, double>> kept_ranges(const Json& clip, double start, double end) {
  std::vector<std::pair<double, double>> keep = {{start, end}};
  if (!clip.contains("cut_words") || !clip["cut_words"].is_array()) return keep;
  for (const auto& cut : clip["cut_words"]) {
    if (!cut.is_array() || cut.size() != 2 || !cut[0].is_number() || !cut[1].is_number()) continue;
    double a = cut[0].get<double>(), b = cut[1].get<double>();
    std::vector<std::pair<double, double>> next;
    for (auto [s, e] : keep) {
      if (b <= s || a >= e) {
        next.push_back({s, e});
        continue;
      }
      if (a > s) next.push_back({s, a});
      if (b < e) next.push_back({b, e});
    }
    keep = next;
  }
  return keep;
}

// The job's look with the clip's own music and, with --hook, its title as the hook.
RenderLook clip_look(const ClipSaving& job, const Json& clip) {
  RenderLook look = job.base;
  if (clip.contains("music")) apply_music(look, clip["music"]);
  if (job.args.has("hook") && clip.contains("title") && clip["title"].is_string()) {
    look.hook_text = clip["title"].get<std::string>();
    look.hook_place = job.args.value("hook-place").value_or("top");
  }
  return look;
}

ClipParts clip_parts(const ClipSaving& job, const Json& clip,
                     const std::vector<std::pair<double, double>>& keep) {
  double cx = 0.5;
  if (clip.contains("poster") && clip["poster"].is_object())
    cx = number_of(clip["poster"], "cx", 0.5);
  ClipParts out;
  double at = 0;
  for (auto [s, e] : keep) {
    // A range of a reel may run on into the next video: one part per video it touches.
    for (const Source& member : job.footage.members) {
      double offset = static_cast<double>(member.offset_ms) / 1000;
      double from = std::max(s, offset), to = std::min(e, offset + member.probe.duration_s);
      if (to - from < 0.1) continue;
      out.parts.push_back(RenderPart{member.input, from - offset, to - offset,
                                     member.probe.sound_over(from - offset, to - offset),
                                     member.probe.display_width,
                                     member.probe.display_height, cx});
      for (auto w : words_between(job.words, from, to)) {
        w.start_s += at - from;
        w.end_s += at - from;
        out.words.push_back(w);
      }
      at += to - from;
    }
  }
  return out;
}

namespace {

// What a picture or a song a render reads holds now: a file changed under the same name since
// a clip was made ahead with it makes another key. Empty for no file, or one that can't be read.
std::string content_key(const std::string& path) {
  if (path.empty()) return "";
  try {
    return hash_video_file(fs::path(path));
  } catch (const FileHashError&) {
    return "";
  }
}

}  // namespace

// Where a clip made ahead lies, keyed by its bounds, cut words, the render flags, its music, and
// what the logo and the music files hold.
fs::path premade_clip_path(const ClipSaving& job, const Json& clip, double start, double end,
                           const RenderLook& look) {
  const RenderLook& base = job.base;
  Blake2b16 key_hash;
  key_hash.update(to_compact(Json::array(
      {start, end, clip.value("cut_words", Json::array()), clip.value("music", Json()), base.format,
       base.frame, base.quality, base.sound, base.bar, base.logo, base.logo_corner, base.logo_size,
       base.end_card, base.end_text, job.captions, look.hook_text, look.hook_place})));
  key_hash.update(to_compact(Json::array(
      {content_key(look.logo), content_key(look.music ? look.music->string() : ""),
       base.caption_size, base.caption_place, base.highlight})));
  return job.premade_dir / (key_hash.hex_digest() + ".mp4");
}

std::string editor_xml(const std::string& name, const std::vector<RenderPart>& parts) {
  auto escape = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += c;
      }
    }
    return out;
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml version=\"5\">\n  <sequence>\n";
  xml += "    <name>" + escape(name) + "</name>\n    <rate><timebase>30</timebase></rate>\n";
  xml += "    <media><video><track>\n";
  double at = 0;
  for (const auto& p : parts) {
    auto frames = [](double s) { return std::to_string(std::llround(s * 30)); };
    xml += "      <clipitem>\n        <file><pathurl>file://" + escape(p.source) +
           "</pathurl></file>\n        <in>" + frames(p.start_s) + "</in><out>" + frames(p.end_s) +
           "</out>\n        <start>" + frames(at) + "</start><end>" +
           frames(at + p.end_s - p.start_s) + "</end>\n      </clipitem>\n";
    at += p.end_s - p.start_s;
  }
  xml += "    </track></video></media>\n  </sequence>\n</xmeml>\n";
  return xml;
}

}  // namespace tovu::standin
