#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli.hpp"
#include "files.hpp"
#include "lib/opened_folder.hpp"
#include "lib/text.hpp"
#include "look_inputs.hpp"
#include "media.hpp"
#include "output.hpp"
#include "proc.hpp"

namespace tovu::standin {
namespace {

int even(double value) {
  return std::max(2, static_cast<int>(std::lround(value / 2)) * 2);
}

const char* crf_for(const std::string& quality) {
  if (quality == "smaller") return "28";
  if (quality == "best") return "18";
  return "23";
}

std::vector<std::string> encode_args(const RenderLook& look, bool with_audio) {
  std::vector<std::string> args = {
      "-c:v",    "libx264", "-preset", "ultrafast", "-crf", crf_for(look.quality),    "-pix_fmt",
      "yuv420p", "-r",      "30",      "-g",        "60",   "-video_track_timescale", "15360"};
  if (with_audio) {
    args.insert(args.end(), {"-c:a", "aac", "-ar", "48000", "-ac", "2", "-b:a", "128k"});
  } else {
    args.push_back("-an");
  }
  return args;
}

// The framing chain that turns one source picture into the output size.
std::string frame_chain(const RenderLook& look, const FrameSize& size, double cx) {
  std::string w = std::to_string(size.width), h = std::to_string(size.height);
  if (look.format != words().shapes.source.value && look.frame != "fit") {
    return "scale=" + w + ":" + h + ":force_original_aspect_ratio=increase," + "crop=" + w + ":" +
           h + ":x='(iw-ow)*" + num(std::clamp(cx, 0.0, 1.0)) + "':y='(ih-oh)/2'";
  }
  return "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease:force_divisible_by=2," +
         "pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:black";
}

std::string logo_position(const std::string& corner, int margin) {
  std::string m = std::to_string(margin);
  if (corner == "top-left") return "x=" + m + ":y=" + m;
  if (corner == "top-right") return "x=W-w-" + m + ":y=" + m;
  if (corner == "bottom-left") return "x=" + m + ":y=H-h-" + m;
  return "x=W-w-" + m + ":y=H-h-" + m;
}

// A caption colour (a name of the contract's, or #rrggbb) as its six hexadecimal digits; the
// usual one for anything else.
std::string colour_hex(const std::string& colour) {
  auto digits = [](const std::string& hex) { return hex.size() == 7 ? hex.substr(1) : ""; };
  if (is_highlight_value(colour) && colour[0] == '#') return digits(colour);
  for (const auto& named : contract().caption_colours) {
    if (named.value == colour) return digits(named.hex);
  }
  return digits(contract().caption_colours.front().hex);
}

// The colour as libass takes it: &H00BBGGRR.
std::string ass_colour(const std::string& colour) {
  std::string hex = colour_hex(colour);
  return "&H00" + hex.substr(4, 2) + hex.substr(2, 2) + hex.substr(0, 2);
}

// The burned captions' style, as the page's preview lays them out: their size by caption style
// and caption size, as a share of the frame's height; their place (the lower place centred at
// 0.68 of a tall frame's height and 0.82 of a wide one's, the middle one at half); and a boxed
// style's block in the highlight colour. In libass units: the frame is 288 high, 384 across.
std::string caption_force_style(const RenderLook& look, const FrameSize& size) {
  const bool tall = size.height > size.width;
  double scale = 1;
  if (look.caption_size == "s") scale = 0.8;
  if (look.caption_size == "l") scale = 1.25;
  if (look.caption_size == "xl") scale = 1.5;
  const std::string& style = look.captions;
  const double plain = (tall ? 0.042 : 0.06) * scale;
  double share = plain;
  if (style == "bold" || style == "pop" || style == "one") {
    share = (tall ? 0.078 : 0.085) * scale * (style == "one" ? 1.3 : 1);
  } else if (style == "box") {
    share = plain * 1.1;
  } else if (style == "karaoke") {
    share = plain * 1.2;
  } else if (style == "subtitle") {
    share = (tall ? 0.032 : 0.05) * scale;
  }
  const double font = share * 288;
  // Set bottom centre (the one alignment every libass reads alike) and raised by the margin.
  double centre = 1 - 0.07 - share / 2;  // the line's centre, as a share of the height
  if (style != "subtitle") {
    if (look.caption_place == "middle") centre = 0.5;
    if (look.caption_place == "top") centre = 0.08 + share / 2;
    if (look.caption_place == "lower") centre = tall ? 0.68 : 0.82;
  }
  const double margin = std::max(0.0, 288 * (1 - centre) - font / 2);
  std::string out = "FontName=Anton,Fontsize=" + num(font) +
                    ",Alignment=2,MarginV=" + std::to_string(std::lround(margin)) +
                    ",MarginL=31,MarginR=31,PrimaryColour=&H00FFFFFF,Shadow=0";
  if (style == "box") {
    out += ",BorderStyle=3,Outline=" + num(font * 0.2) + ",OutlineColour=" +
           ass_colour(look.highlight) + ",BackColour=" + ass_colour(look.highlight);
  } else {
    out += ",BorderStyle=1,Outline=" + num(std::max(1.0, font / 14)) + ",OutlineColour=&H00000000";
  }
  return out;
}

// A picture or a song the render reads, opened once (as a source is) and held while ffmpeg runs:
// the path ffmpeg reads it by, or none when it is no file to use. Only an absolute path counts:
// anything else could name an ffmpeg protocol rather than a file.
std::optional<std::string> open_once(const std::string& path, std::vector<UniqueFd>& held) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::error_code ec;
  auto file = open_regular_file_walked(path, FollowLinks::WhereHeld, ec);
  if (!file) return std::nullopt;
  std::string input = held_path(file->fd.get()).string();
  held.push_back(std::move(file->fd));
  return input;
}

}  // namespace

std::string filter_value(const std::string& text) {
  // Option level first (\ ' :), then graph level (\ ' [ ] , ;).
  std::string option;
  for (char c : text) {
    if (c == '\\' || c == '\'' || c == ':') option += '\\';
    option += c;
  }
  std::string graph;
  for (char c : option) {
    if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';') graph += '\\';
    graph += c;
  }
  return graph;
}

std::optional<fs::path> fonts_dir() {
  auto dir = env_text("TOVU_FONTS_DIR");
  if (!dir || dir->empty()) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(*dir) / "Anton-Regular.ttf", ec)) return std::nullopt;
  return fs::path(*dir);
}

FrameSize output_size(const RenderLook& look, int source_width, int source_height) {
  // A size other than the source's own is the height, in pixels.
  const WordList& sizes = words().sizes;
  int height = look.size != sizes.usual && sizes.has(look.size) ? std::stoi(look.size) : 0;
  const Shape* shape = words().shapes.find(look.format);
  if (shape && shape->across > 0 && shape->up > 0) {
    double across = static_cast<double>(shape->across), up = static_cast<double>(shape->up);
    if (height) return FrameSize{even(height * across / up), height};
    return across < up ? FrameSize{720, even(720 * up / across)}
                       : FrameSize{even(720 * across / up), 720};
  }
  double w = std::max(2, source_width), h = std::max(2, source_height);
  if (height) return FrameSize{even(w * height / h), height};
  double scale = std::min(1.0, 1280.0 / std::max(w, h));
  return FrameSize{even(w * scale), even(h * scale)};
}

void render_parts(const std::vector<RenderPart>& parts, const RenderLook& look, PartialFile& out,
                  const std::function<void(double)>& on_fraction, const DriveSentence& on_drive,
                  const std::string& what) {
  if (parts.empty()) throw JobError{1, "There are no moments to put in the cut."};
  FrameSize size = output_size(look, parts[0].width, parts[0].height);
  const bool with_audio = look.sound != "mute";
  const bool card_asked = look.end_card == "card" || look.end_card == "subscribe";
  std::vector<UniqueFd> held;
  const std::optional<std::string> logo_input = open_once(look.logo, held);
  ScratchDir scratch;
  const bool corner_logo = look.logo_corner != "off";
  const LogoStills logo =
      logo_input ? read_logo(*logo_input,
                             corner_logo ? even(size.width * logo_share(look.logo_size)) : 0,
                             card_asked ? even(size.width * 0.32) : 0, scratch)
                 : LogoStills{};
  // An end card is made only with the logo on it: without one it would be a blank screen.
  const bool end_card = card_asked && logo.card.has_value();
  const std::optional<std::string> music_input =
      look.music ? open_once(look.music->string(), held) : std::nullopt;
  const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
  const double card_s = 2.0;
  // Plain words (the end card's, the hook line) at the page preview's size: 0.042 of a tall
  // frame's height, 0.06 of a wide one's.
  const int plain_text = static_cast<int>(
      std::lround(size.height * (size.height > size.width ? 0.042 : 0.06)));

  // One ffmpeg run: every part is an input of its own, seeked and cut to length.
  std::vector<std::string> args;
  int inputs = 0;
  auto input = [&](std::vector<std::string> words) {
    args.insert(args.end(), words.begin(), words.end());
    return inputs++;
  };
  std::string graph;
  std::string joined;
  double total = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const RenderPart& part = parts[i];
    double duration = std::max(0.1, part.end_s - part.start_s);
    int v = input({"-ss", num(part.start_s), "-t", num(duration), "-i", part.source});
    int a = v;
    if (with_audio && !part.has_audio) {
      a = input({"-f", "lavfi", "-t", num(duration), "-i", "anullsrc=r=48000:cl=stereo"});
    }
    std::string id = std::to_string(i);
    double fade = std::min(look.fade_s, duration / 3);
    bool fade_in = look.fade_joins && i > 0 && fade > 0;
    bool fade_out = look.fade_joins && i + 1 < parts.size() && fade > 0;
    graph += "[" + std::to_string(v) + ":V]" + frame_chain(look, size, part.cx) +
             ",setsar=1,fps=30,format=yuv420p,trim=duration=" + num(duration);
    if (fade_in) graph += ",fade=t=in:st=0:d=" + num(fade);
    if (fade_out) graph += ",fade=t=out:st=" + num(duration - fade) + ":d=" + num(fade);
    graph += "[v" + id + "];";
    joined += "[v" + id + "]";
    if (with_audio) {
      graph +=
          "[" + std::to_string(a) +
          ":a]aresample=48000:async=1:first_pts=0,aformat=sample_fmts=fltp:channel_layouts=stereo,"
          "apad,atrim=duration=" +
          num(duration);
      if (look.sound == "even") graph += ",dynaudnorm";
      if (fade_in) graph += ",afade=t=in:st=0:d=" + num(fade);
      if (fade_out) graph += ",afade=t=out:st=" + num(duration - fade) + ":d=" + num(fade);
      graph += "[a" + id + "];";
      joined += "[a" + id + "]";
    }
    total += duration;
  }
  graph += joined + "concat=n=" + std::to_string(parts.size()) +
           ":v=1:a=" + (with_audio ? "1" : "0") + "[vc]" + (with_audio ? "[ac]" : "") + ";";
  std::string video = "[vc]";
  if (look.bar) {
    // Along the top, in the highlight colour, as the page's preview draws it: a strip of the
    // frame's width slid in from the left as the piece plays (an overlay's place follows the
    // time frame by frame, where a drawn box keeps the size it started with).
    int bar = std::max(3, static_cast<int>(std::lround(size.height * 0.005)));
    int b = input({"-f", "lavfi", "-i",
                   "color=c=0x" + colour_hex(look.highlight) + ":s=" + std::to_string(size.width) +
                       "x" + std::to_string(bar) + ":r=30:d=" + num(total)});
    graph += "[" + std::to_string(b) + ":v]format=yuv420p[barstrip];" + video +
             "[barstrip]overlay=x='-w+w*min(1,t/" + num(total) + ")':y=0:eof_action=pass[vbar];";
    video = "[vbar]";
  }
  const double content_s = total;
  // The logo is one still, already at its size, held over every frame after it.
  if (logo.corner) {
    int l = input({"-i", logo.corner->string()});
    graph += video + "[" + std::to_string(l) + ":v]overlay=" +
             logo_position(look.logo_corner, even(size.width * 0.04)) +
             ":eof_action=repeat[vlogo];";
    video = "[vlogo]";
  }
  std::string audio = with_audio ? "[ac]" : "";
  auto fonts = fonts_dir();
  if (end_card) {
    int c = input({"-f", "lavfi", "-i", "color=c=0x101014:s=" + dims + ":r=30:d=" + num(card_s)});
    graph += "[" + std::to_string(c) + ":v]format=yuv420p,setsar=1";
    std::string text =
        look.end_text.empty() && look.end_card == "subscribe" ? "Subscribe" : look.end_text;
    if (fonts && !text.empty()) {
      graph += ",drawtext=fontfile=" + filter_value((*fonts / "Anton-Regular.ttf").string()) +
               ":text=" + filter_value(text) +
               ":fontcolor=white:fontsize=" + std::to_string(std::max(16, plain_text)) +
               ":x=(w-text_w)/2:y=h*0.62-text_h/2";
    }
    graph += "[card];";
    std::string card = "[card]";
    {
      int l = input({"-i", logo.card->string()});
      graph += "[card][" + std::to_string(l) +
               ":v]overlay=x=(W-w)/2:y=H*0.42-h/2:eof_action=repeat[cardlogo];";
      card = "[cardlogo]";
    }
    std::string card_audio;
    if (with_audio) {
      int a = input({"-f", "lavfi", "-t", num(card_s), "-i", "anullsrc=r=48000:cl=stereo"});
      card_audio = "[" + std::to_string(a) + ":a]";
    }
    graph += video + audio + card + card_audio + "concat=n=2:v=1:a=" + (with_audio ? "1" : "0") +
             "[vend]" + (with_audio ? "[aend]" : "") + ";";
    video = "[vend]";
    if (with_audio) audio = "[aend]";
    total += card_s;
  }
  if (!look.hook_text.empty() && fonts) {
    // Black words on a white block, as the page's preview shows the hook: the block's top at
    // 0.11 of the height, or its middle at 0.4.
    const int hook_size = std::max(16, plain_text);
    const int pad = std::max(3, hook_size / 3);
    graph += video + "drawtext=fontfile=" + filter_value((*fonts / "Anton-Regular.ttf").string()) +
             ":text=" + filter_value(look.hook_text) + ":fontcolor=black:box=1:boxcolor=white" +
             ":boxborderw=" + std::to_string(pad) + ":fontsize=" + std::to_string(hook_size) +
             ":x=(w-text_w)/2:y=" +
             (look.hook_place == "middle" ? std::string("h*0.4-text_h/2")
                                          : "h*0.11+" + std::to_string(pad)) +
             ":enable='lt(t,3)'[vhook];";
    video = "[vhook]";
  }
  if (look.burn_srt && fonts) {
    graph += video + "subtitles=" + filter_value(look.burn_srt->string()) +
             ":fontsdir=" + filter_value(fonts->string()) +
             ":force_style=" + filter_value(caption_force_style(look, size)) + "[vsub];";
    video = "[vsub]";
  }
  if (with_audio && music_input) {
    // The music plays in the parts chosen, from the track's start where the first begins; a
    // part that runs to the end goes on under the end card.
    std::vector<Span> spans = music_spans(content_s, look.music_parts);
    if (spans.back().second >= content_s - 1e-6) spans.back().second = total;
    const double lead = spans.front().first;
    if (auto sound = read_music(*music_input, total - lead, scratch)) {
      int m = input({"-stream_loop", "-1", "-i", sound->string()});
      std::string voice = audio;
      if (look.duck) {
        graph += audio + "asplit=2[avoiced][akey];";
        voice = "[avoiced]";
      }
      graph += voice + "volume=" + num(look.voice_level) + "[avoice];[" + std::to_string(m) +
               ":a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,adelay=delays=" +
               std::to_string(std::lround(lead * 1000)) + ":all=1,volume=volume='" +
               music_gain_expression(spans, look.music_level) + "':eval=frame[amusic];";
      std::string music = "[amusic]";
      if (look.duck) {
        // Lowered while the voice is louder than a quiet room, back up in the gaps.
        graph += "[amusic][akey]sidechaincompress=threshold=0.02:ratio=8:attack=20:release=400"
                 "[amducked];";
        music = "[amducked]";
      }
      graph += "[avoice]" + music + "amix=inputs=2:duration=first:normalize=0[amix];";
      audio = "[amix]";
    }
  }
  graph += video + "null[vout]";
  if (with_audio) graph += ";" + audio + "anull[aout]";
  args.insert(args.end(), {"-filter_complex", graph, "-map", "[vout]"});
  if (with_audio) args.insert(args.end(), {"-map", "[aout]"});
  auto enc = encode_args(look, with_audio);
  args.insert(args.end(), enc.begin(), enc.end());
  args.insert(args.end(), {"-t", num(total), "-movflags", "+faststart", "-f", "mp4"});
  Expected expected;
  expected.duration_s = total;
  expected.audio = with_audio;
  make_with_ffmpeg_timed(args, MadeFile{&out, {}, expected}, what, total, on_fraction, on_drive);
  on_fraction(1.0);
}

std::vector<bool> render_stills(const std::vector<StillShot>& shots, int max_width,
                                const DriveSentence& on_drive) {
  if (shots.empty()) return {};
  const std::string scale = "scale='min(" + std::to_string(max_width) + ",iw)':-2";
  // All at once, each seeked straight to its time.
  std::vector<std::string> args;
  std::vector<MadeFile> made;
  for (const auto& shot : shots) {
    args.insert(args.end(), {"-ss", num(std::max(0.0, shot.t_s)), "-i", shot.source});
  }
  for (size_t i = 0; i < shots.size(); ++i) {
    made.push_back(MadeFile{shots[i].out, {}, Expected::picture()});
    args.insert(args.end(), {"-map", std::to_string(i) + ":v", "-frames:v", "1", "-vf", scale,
                             "-q:v", "3", "-f", "image2", "-update", "1",
                             made.back().written().string()});
  }
  std::vector<bool> passed = make_each_with_ffmpeg(args, made, on_drive);
  // A seek can land where nothing decodes (past a camcorder file's last keyframe, or at the
  // picture's end): from a few seconds before, the last frame up to the time is the one.
  constexpr double kBack = 3.0;
  for (size_t i = 0; i < shots.size(); ++i) {
    if (passed[i]) continue;
    const double t = std::max(0.0, shots[i].t_s), from = std::max(0.0, t - kBack);
    passed[i] = make_each_with_ffmpeg(
        {"-ss", num(from), "-i", shots[i].source, "-map", "0:V:0", "-t", num(t - from + 0.05),
         "-vf", scale, "-q:v", "3", "-f", "image2", "-update", "1", made[i].written().string()},
        {made[i]}, on_drive)[0];
  }
  return passed;
}

void render_still(const std::string& source, double t_s, PartialFile& out, int max_width) {
  if (!render_stills({StillShot{source, t_s, &out}}, max_width)[0])
    throw JobError{1, kStillNotMade};
}

std::vector<std::string> frame_crops_jpeg(const std::vector<CropShot>& shots, int width) {
  std::vector<std::string> pictures(shots.size());
  if (shots.empty()) return pictures;
  ScratchDir scratch;
  std::vector<std::string> inputs, outputs;
  std::vector<fs::path> files;
  for (size_t i = 0; i < shots.size(); ++i) {
    const CropShot& c = shots[i];
    inputs.insert(inputs.end(), {"-ss", num(std::max(0.0, c.t_s)), "-i", c.source});
    files.push_back(scratch.file("crop" + std::to_string(i) + ".jpg"));
    std::string crop = "crop=iw*" + num(c.box[2] - c.box[0]) + ":ih*" + num(c.box[3] - c.box[1]) +
                       ":iw*" + num(c.box[0]) + ":ih*" + num(c.box[1]) +
                       ",scale=" + std::to_string(width) + ":-2";
    outputs.insert(outputs.end(),
                   {"-map", std::to_string(i) + ":v", "-frames:v", "1", "-vf", crop, "-c:v",
                    "mjpeg", "-f", "image2", "-update", "1", files.back().string()});
  }
  inputs.insert(inputs.end(), outputs.begin(), outputs.end());
  try {
    run_ffmpeg(inputs, "Tovu couldn't crop the pictures of people.");
  } catch (const JobError&) {
    return pictures;  // thumbnails are a nicety: none rather than no scan
  }
  // A crop the tool left cut short and still ended well over is no picture either.
  for (size_t i = 0; i < files.size(); ++i) {
    std::string bytes = read_file_text(files[i]).value_or("");
    if (is_whole_jpeg(bytes)) pictures[i] = std::move(bytes);
  }
  return pictures;
}

}  // namespace tovu::standin
