// The logo and the music of a render, as a person sees and hears the made file: a logo the tool
// cannot read is left out (no hang, no blank end card), a readable one is drawn at its share of
// the width, and music plays in the parts chosen and lowers under speech when asked.
#include <cmath>
#include <cstdlib>

#include "engine_test.hpp"
#include "files.hpp"
#include "look_inputs.hpp"
#include "render.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

using tovu::testing::run_process;

class RenderLookTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A plain grey picture, so that anything drawn on it shows; the voice is loud from 2 to
    // 4 s and quiet elsewhere, as speech is against a quiet room.
    source_ = root() / "grey.mp4";
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=320x240:r=30:d=6", "-f", "lavfi", "-i",
            "sine=f=220:d=6", "-af", "volume='if(between(t,2,4),1,0.01)':eval=frame",
            "-shortest", "-pix_fmt", "yuv420p", source_.string()});
  }
  void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    auto made = run_process(args);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // A 64x32 red picture as a logo.
  fs::path red_logo() {
    fs::path logo = root() / "red.png";
    ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1", logo.string()});
    return logo;
  }
  // Renders 0..length_s of the grey video with the look; the made file.
  fs::path render(const RenderLook& look, const std::string& name, double length_s = 3) {
    fs::path target = root() / "made" / name;
    PartialFile out(target);
    render_parts({RenderPart{source_.string(), 0, length_s, true, 320, 240, 0.5}}, look, out,
                 [](double) {});
    out.commit();
    return target;
  }
  // The picture at t as RGB bytes.
  std::string frame(const fs::path& file, double t) {
    auto got = run_process({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(t), "-i",
                            file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                            "-"});
    EXPECT_EQ(got.status, 0) << got.err;
    return got.out;
  }
  double length_of(const fs::path& file) {
    auto got = run_process({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                            "default=nw=1:nk=1", file.string()});
    return std::atof(got.out.c_str());
  }
  // Mean loudness in dB of [from, from + length).
  double loudness(const fs::path& file, double from, double length) {
    auto got = run_process({"ffmpeg", "-nostdin", "-hide_banner", "-ss", std::to_string(from),
                            "-t", std::to_string(length), "-i", file.string(), "-vn", "-af",
                            "volumedetect", "-f", "null", "-"});
    size_t at = got.err.find("mean_volume:");
    if (at == std::string::npos) return -200;
    return std::atof(got.err.c_str() + at + 12);
  }
  fs::path source_;
};

bool red(const std::string& rgb, size_t pixel) {
  auto c = [&](int i) { return static_cast<unsigned char>(rgb[pixel * 3 + i]); };
  return c(0) > 180 && c(1) < 90 && c(2) < 90;
}

// The widest run of red pixels on any row of a 320x240 frame.
int red_width(const std::string& rgb) {
  int widest = 0;
  for (size_t y = 0; y < 240; ++y) {
    int run = 0;
    for (size_t x = 0; x < 320 && (y * 320 + x) * 3 + 2 < rgb.size(); ++x) {
      run = red(rgb, y * 320 + x) ? run + 1 : 0;
      widest = std::max(widest, run);
    }
  }
  return widest;
}

// Pixels of a 320x240 frame by a test of their colour.
struct Pixels {
  int count = 0;
  int top = 240, bottom = -1;  // the rows they lie in
  double middle() const { return (top + bottom) / 2.0; }
  int height() const { return bottom - top + 1; }
};
template <typename Test>
Pixels pixels_where(const std::string& rgb, Test test) {
  Pixels found;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320 && (y * 320 + x) * 3 + 2 < static_cast<int>(rgb.size()); ++x) {
      auto c = [&](int i) { return static_cast<unsigned char>(rgb[(y * 320 + x) * 3 + i]); };
      if (!test(c(0), c(1), c(2))) continue;
      ++found.count;
      found.top = std::min(found.top, y);
      found.bottom = std::max(found.bottom, y);
    }
  }
  return found;
}
bool white(int r, int g, int b) { return r > 225 && g > 225 && b > 225; }
// Coral, #ff8a7a, as the encoder leaves it.
bool coral(int r, int g, int b) { return r > 215 && g > 100 && g < 175 && b > 90 && b < 165; }

TEST_F(RenderLookTest, ALogoIsDrawnAtItsShareOfTheWidthAndEndsOnItsCard) {
  RenderLook look;
  look.logo = red_logo().string();
  look.logo_corner = "top-left";
  const struct {
    const char* size;
    int width;
  } sizes[] = {{"s", 32}, {"m", 44}, {"l", 64}};
  for (const auto& s : sizes) {
    look.logo_size = s.size;
    int width = red_width(frame(render(look, std::string(s.size) + ".mp4", 1), 0.5));
    EXPECT_NEAR(width, s.width, 2) << s.size;
  }
  look.end_card = "card";
  fs::path carded = render(look, "card.mp4", 1);
  EXPECT_NEAR(length_of(carded), 3, 0.2);  // the card's two seconds
  EXPECT_GT(red_width(frame(carded, 2)), 80);  // the logo on the card, at 0.32 of the width
}

// The logo stands where the page's preview draws it: inset by 0.04 of the width from its
// corner, and on the end card 0.32 of the width wide, centred at 0.42 of the height.
TEST_F(RenderLookTest, TheLogoStandsWhereThePreviewDrawsIt) {
  RenderLook look;
  look.logo = red_logo().string();
  look.logo_corner = "top-left";
  auto is_red = [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; };
  std::string corner = frame(render(look, "corner.mp4", 1), 0.5);
  Pixels logo = pixels_where(corner, is_red);
  EXPECT_NEAR(logo.top, 0.04 * 320, 2);
  int left = 320;
  for (int x = 0; x < 320; ++x) {
    if (is_red(static_cast<unsigned char>(corner[(logo.top * 320 + x) * 3]),
               static_cast<unsigned char>(corner[(logo.top * 320 + x) * 3 + 1]),
               static_cast<unsigned char>(corner[(logo.top * 320 + x) * 3 + 2]))) {
      left = x;
      break;
    }
  }
  EXPECT_NEAR(left, 0.04 * 320, 2);
  look.end_card = "card";
  std::string card = frame(render(look, "card.mp4", 1), 2);
  EXPECT_NEAR(red_width(card), 0.32 * 320, 3);
  EXPECT_NEAR(pixels_where(card, is_red).middle(), 0.42 * 240, 3);
}

// A logo the tool cannot decode, and a picture of a kind a logo is not, are left out as a
// missing one is: the make ends, shows no logo and ends on no (blank) card.
TEST_F(RenderLookTest, ALogoThatCannotBeReadIsLeftOut) {
  fs::path whole = red_logo();
  std::string png = tovu::testing::read_file(whole);
  fs::path cut_short = root() / "cut short.png";
  tovu::testing::write_file(cut_short, png.substr(0, png.size() / 2));
  fs::path animated = root() / "moving.webp";
  ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x32:r=5", "-t", "1", "-loop", "0",
          animated.string()});
  fs::path gif = root() / "logo.gif";
  ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1", gif.string()});
  fs::path svg = root() / "logo.svg";
  tovu::testing::write_file(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" "
                                 "height=\"32\"><rect width=\"64\" height=\"32\" fill=\"red\"/></svg>");
  fs::path named_png = root() / "svg.png";
  fs::copy_file(svg, named_png);

  RenderLook plain;
  const std::string bare = frame(render(plain, "plain.mp4", 1), 0.5);
  for (const fs::path& logo : {cut_short, animated, gif, svg, named_png}) {
    RenderLook look;
    look.logo = logo.string();
    look.logo_corner = "bottom-right";
    look.end_card = "card";
    fs::path made = render(look, logo.filename().string() + ".mp4", 1);
    EXPECT_NEAR(length_of(made), 1, 0.2) << logo.filename();
    EXPECT_TRUE(frame(made, 0.5) == bare) << logo.filename() << " shows a logo";
  }
}

TEST_F(RenderLookTest, MusicPlaysInThePartsChosen) {
  fs::path track = root() / "track.wav";
  ffmpeg({"-f", "lavfi", "-i", "sine=f=880:d=20", track.string()});
  const struct {
    std::vector<std::string> parts;
    bool opening, middle, ending;
  } cases[] = {
      {{"opening"}, true, false, false},
      {{"middle"}, false, true, false},
      {{"ending"}, false, false, true},
      {{"opening", "ending"}, true, false, true},
      {{}, true, true, true},
  };
  for (const auto& c : cases) {
    RenderLook look;
    look.music = track;
    look.music_parts = c.parts;
    look.voice_level = 0;  // the music alone
    look.music_level = 1;
    fs::path made = render(look, "music.mp4", 6);
    const bool plays[] = {c.opening, c.middle, c.ending};
    for (int third = 0; third < 3; ++third) {
      double level = loudness(made, third * 2 + 0.7, 0.6);
      if (plays[third]) {
        EXPECT_GT(level, -35) << third << " of " << c.parts.size();
      } else {
        EXPECT_LT(level, -50) << third << " of " << c.parts.size();
      }
    }
  }
}

TEST_F(RenderLookTest, MusicIsLoweredWhileSomeoneSpeaksWhenAsked) {
  fs::path track = root() / "track.wav";
  ffmpeg({"-f", "lavfi", "-i", "sine=f=880:d=20", track.string()});
  RenderLook look;
  look.music = track;
  look.voice_level = 0;  // the music alone, keyed by the voice
  look.music_level = 1;
  look.sound = "keep";   // the voice as it is, quiet between its words
  for (bool duck : {false, true}) {
    look.duck = duck;
    fs::path made = render(look, duck ? "ducked.mp4" : "level.mp4", 6);
    double quiet = loudness(made, 0.8, 0.8), spoken = loudness(made, 2.6, 0.8),
           after = loudness(made, 4.8, 0.8);
    if (duck) {
      EXPECT_LT(spoken, quiet - 6);
      EXPECT_NEAR(after, quiet, 1);  // back up in the gaps
    } else {
      EXPECT_NEAR(spoken, quiet, 1);
    }
  }
}

// Music that is not sound (a broken download named .mp3) is left out: the make goes on with
// the voice alone.
TEST_F(RenderLookTest, MusicThatIsNotSoundIsLeftOut) {
  fs::path broken = root() / "song.mp3";
  tovu::testing::write_file(broken, "<html>Not found</html>");
  fs::path silent = root() / "silent.mp3";
  ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=32x32:d=1", "-f", "mp4", silent.string()});
  RenderLook plain;
  double voice = loudness(render(plain, "voice.mp4"), 2.2, 0.6);
  for (const fs::path& music : {broken, silent}) {
    RenderLook look;
    look.music = music;
    look.music_level = 1;
    fs::path made = render(look, "with " + music.filename().string() + ".mp4");
    EXPECT_NEAR(length_of(made), 3, 0.2);
    EXPECT_NEAR(loudness(made, 2.2, 0.6), voice, 1) << music.filename();
  }
}

// Burned captions stand where the page's preview shows them and at its size (in a wide frame:
// the lower place centred at 0.82 of the height, the middle one at half), and a boxed style
// draws its line on a block of the highlight colour.
TEST_F(RenderLookTest, BurnedCaptionsTakeThePlaceSizeAndColourChosen) {
  use_caption_font();
  fs::path srt = root() / "words.srt";
  tovu::testing::write_file(srt, "1\n00:00:00,000 --> 00:00:03,000\nHELLO THERE\n\n");
  auto captions = [&](const std::string& style, const std::string& size,
                      const std::string& place) {
    RenderLook look;
    look.burn_srt = srt;
    look.captions = style;
    look.caption_size = size;
    look.caption_place = place;
    look.highlight = "coral";
    return frame(render(look, style + size + place + ".mp4", 1), 0.5);
  };
  Pixels lower = pixels_where(captions("plain", "m", "lower"), white);
  Pixels middle = pixels_where(captions("plain", "m", "middle"), white);
  ASSERT_GT(lower.count, 20);
  ASSERT_GT(middle.count, 20);
  EXPECT_NEAR(lower.middle(), 0.82 * 240, 10);
  EXPECT_NEAR(middle.middle(), 0.5 * 240, 10);
  Pixels small = pixels_where(captions("plain", "s", "middle"), white);
  Pixels large = pixels_where(captions("plain", "xl", "middle"), white);
  EXPECT_GT(large.height(), small.height() * 1.5);  // 1.5 against 0.8 of the usual size
  EXPECT_GT(pixels_where(captions("box", "m", "middle"), coral).count, 300);
  EXPECT_EQ(pixels_where(captions("plain", "m", "middle"), coral).count, 0);
}

// The hook line is black words on a white block, its top at 0.11 of the height, or its middle
// at 0.4, as the page's preview shows it.
TEST_F(RenderLookTest, TheHookLineStandsWhereThePreviewShowsIt) {
  use_caption_font();
  RenderLook look;
  look.hook_text = "WATCH THIS";
  look.hook_place = "top";
  Pixels top = pixels_where(frame(render(look, "top.mp4", 1), 0.5), white);
  look.hook_place = "middle";
  Pixels middle = pixels_where(frame(render(look, "middle.mp4", 1), 0.5), white);
  ASSERT_GT(top.count, 100);
  EXPECT_NEAR(top.top, 0.11 * 240, 3);
  EXPECT_NEAR(middle.middle(), 0.4 * 240, 4);
}

// The progress bar runs along the top in the highlight colour, as the page's preview draws it.
TEST_F(RenderLookTest, TheProgressBarRunsAlongTheTopInTheHighlightColour) {
  RenderLook look;
  look.bar = true;
  look.highlight = "coral";
  Pixels bar = pixels_where(frame(render(look, "bar.mp4", 3), 2.4), coral);
  EXPECT_LE(bar.top, 0);
  EXPECT_LE(bar.bottom, 4);
  EXPECT_NEAR(bar.count / bar.height(), 320 * 0.8, 20);  // 2.4 s of 3
}

TEST(MusicSpans, ThirdsOfTheChosenPartsMergedWhereTheyTouch) {
  using Spans = std::vector<Span>;
  EXPECT_EQ(music_spans(24, {"opening", "middle"}), (Spans{{0, 16}}));
  EXPECT_EQ(music_spans(24, {"ending", "opening"}), (Spans{{0, 8}, {16, 24}}));
  EXPECT_EQ(music_spans(24, {}), (Spans{{0, 24}}));
  EXPECT_EQ(music_spans(24, {"anywhere"}), (Spans{{0, 24}}));
}

}  // namespace
}  // namespace tovu::standin::testing
