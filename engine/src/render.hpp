#pragma once
// Rendering with ffmpeg: cuts made of parts of sources, with cut or fade joins, a picture
// shape and framing, a progress bar, a logo and an end card, music and burned captions; and
// single frames as stills and posters. Every render is small and quick (ultrafast, 30 fps).
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files.hpp"
#include "lib/contract.hpp"
#include "media.hpp"

namespace tovu::standin {

namespace fs = std::filesystem;

// What a make that could not be had says, by what it makes.
inline constexpr const char* kCutNotMade = "Tovu couldn't render the cut.";
inline constexpr const char* kClipNotMade = "Tovu couldn't render the clip.";
inline constexpr const char* kStillsNotMade = "Tovu couldn't take stills from the video.";
inline constexpr const char* kStillNotMade = "Tovu couldn't make the still.";
inline constexpr const char* kClipPicturesNotMade = "Tovu couldn't make the clip's pictures";

struct RenderPart {
  std::string source;
  double start_s = 0, end_s = 0;  // source time
  bool has_audio = true;  // sound to be had in this part; silence fills it otherwise
  int width = 0, height = 0;  // the source's display size
  double cx = 0.5;            // horizontal centre of the framing, 0..1
};

struct RenderLook {
  std::string format = words().shapes.source.value;  // one of the contract's shapes
  std::string frame = "fit";                         // fit, centre, follow
  std::string quality = words().qualities.usual;     // smaller, high, best
  std::string size = words().sizes.usual;            // source, 1080, 720: the height
  std::string sound = words().sounds.usual;          // keep, even, mute
  bool fade_joins = false;
  double fade_s = 0.3;
  bool bar = false;
  std::string logo;                 // a picture file, or empty
  std::string logo_corner = "off";  // off, top-left, top-right, bottom-left, bottom-right
  std::string logo_size = "m";      // s, m, l
  std::string end_card = "none";    // none, card, subscribe
  std::string end_text;
  std::optional<fs::path> burn_srt;  // burned in only when fonts are there
  std::string captions = "bold";     // the caption style they are burned in
  std::string caption_size = words().caption_sizes.usual;    // s, m, l, xl
  std::string caption_place = words().caption_places.usual;  // top, middle, lower, bottom
  std::string highlight = "yellow";  // a caption colour's name or #rrggbb: the bar, the box
  std::string hook_text;             // shown over the opening seconds when fonts are there
  std::string hook_place = "top";    // top or middle
  std::optional<fs::path> music;     // mixed under the sound
  double voice_level = 1.0, music_level = 0.3;
  std::vector<std::string> music_parts;  // opening, middle, ending: where it plays (all: none)
  bool duck = false;                     // lowered while someone speaks
};

struct FrameSize {
  int width = 0, height = 0;
};

// The picture size of a render: a shape's proportions with its shorter side 720 (tall
// 720x1280, square 720x720, wide 1280x720), the source's with its longer side at most
// 1280; a size of 1080 or 720 sets the height. Always even.
FrameSize output_size(const RenderLook& look, int source_width, int source_height);

// Renders the parts, in order, into `out` (an mp4) in one ffmpeg run; on_fraction follows
// the time written. The file is read back (check_made) before it may be committed: a render that
// fails on a drive that is full, can only be read or went away says so by `on_drive`.
// A part's sound is laid where it plays and filled with silence where there is none (sound
// that starts late or ends early). A render that cannot be made fails with `what`.
void render_parts(const std::vector<RenderPart>& parts, const RenderLook& look, PartialFile& out,
                  const std::function<void(double)>& on_fraction,
                  const DriveSentence& on_drive = kept_file_sentence,
                  const std::string& what = kCutNotMade);

struct StillShot {
  std::string source;
  double t_s = 0;
  PartialFile* out = nullptr;  // a .jpg
};
// Frames as JPEGs, each at most max_width wide and read back (check_made) before it may be
// committed; gives which were made. Each stands alone: a frame the quick seek cannot give (a
// camcorder file's last group of pictures, a time at the picture's end) is decoded from earlier
// on, the nearest frame there is; only a drive that took no more fails the job.
std::vector<bool> render_stills(const std::vector<StillShot>& shots, int max_width = 1280,
                                const DriveSentence& on_drive = kept_file_sentence);

// One frame at t seconds as a JPEG, at most max_width wide (scaled down only); fails the job
// with "Tovu couldn't make the still." when there is none to be had.
void render_still(const std::string& source, double t_s, PartialFile& out, int max_width = 1280);
struct CropShot {
  std::string source;
  double t_s = 0;
  std::array<double, 4> box{};  // x0, y0, x1, y1 as fractions of the picture
};
// Frames cropped to their boxes and scaled to `width`, as JPEG bytes (empty when one fails).
std::vector<std::string> frame_crops_jpeg(const std::vector<CropShot>& shots, int width);

// The fonts folder with the caption font, when there is one.
std::optional<fs::path> fonts_dir();

// Escapes a value for use inside an ffmpeg filter graph option.
std::string filter_value(const std::string& text);

}  // namespace tovu::standin
