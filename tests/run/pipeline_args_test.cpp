/*
 * Checks how a run's arguments, the settings and the look of a cut turn into the engine's argument
 * list, and how links and the engine's printed guess are read. The largest tests are tables whose
 * rows compare a whole list, so the order of the flags and the absence of a flag are checked as
 * strictly as their values. The pipeline rows start from base() and fresh default settings, while
 * the kit rows change copies of two prepared styles. Tests that use a logo write a file to a
 * temporary folder first, because the result depends on whether that file exists.
 */
#include <gtest/gtest.h>

#include "run/cut_look.hpp"
#include "run/engine_commands.hpp"
#include "run/pipeline_command.hpp"
#include "support/temp_env.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The run that the table rows start from. Its path, duration, preset and stills appear in kHead,
// so change the two together. use_api adds nothing while true; only false yields --no-api.
PipelineArgs base() {
  PipelineArgs a;
  a.paths = {"/v/a.mp4"};
  a.duration = "60s";
  a.preset = "action";
  a.stills = 12;
  a.use_api = true;
  return a;
}

// A look that asks for nothing special: the shape "source" adds no --format, and the captions
// "none" burn nothing.
CutLook default_look() {
  CutLook look;
  look.captions = "none";
  look.shape = "source";
  look.frame = "fit";
  return look;
}

// What base() yields ahead of the optional flags. --project-folder and --no-draft are neighbours
// only because no project name is stored; a stored name goes between them.
const Strings kHead = {"process", "/v/a.mp4", "--project-folder", "--no-draft", "--duration",
                       "60s",     "--prefer", "action",           "--stills",   "12"};

// Fits just the rows that leave the head alone. The rows that change the preset spell out the full
// list, since the value of --prefer sits in the middle of it.
Strings with_head(const Strings& tail) {
  Strings all = kHead;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

// The preset also steers transcription: "speech" adds --transcribe, "action" adds --no-transcribe
// unless a setting or burned captions ask for it, and "auto" adds neither.
TEST(PipelineArgs, EachArgumentAndSettingLandsWhereTheRunExpectsIt) {
  struct Case {
    const char* name;
    std::function<void(PipelineArgs&, Settings&)> change;
    Strings expected;
  } cases[] = {
      {"defaults", [](PipelineArgs&, Settings&) {},
       with_head({"--no-transcribe", "--use-premade"})},
      {"auto preset", [](PipelineArgs& a, Settings&) { a.preset = "auto"; },
       Strings{"process", "/v/a.mp4", "--project-folder", "--no-draft", "--duration", "60s",
               "--prefer", "auto", "--stills", "12", "--use-premade"}},
      {"speech preset", [](PipelineArgs& a, Settings&) { a.preset = "speech"; },
       Strings{"process", "/v/a.mp4", "--project-folder", "--no-draft", "--duration", "60s",
               "--prefer", "speech", "--stills", "12", "--transcribe", "--use-premade"}},
      {"transcribe setting", [](PipelineArgs&, Settings& s) { s.transcribe = true; },
       with_head({"--transcribe", "--use-premade"})},
      {"pace untrimmed, joins trimmed",
       [](PipelineArgs& a, Settings&) {
         // Pace keeps its outer spaces while joins is trimmed to "fade". Pace is still tested for
         // blankness: three spaces, in the next row, add no flag.
         a.pace = "  brisk ";
         a.joins = " fade ";
       },
       with_head({"--pace", "  brisk ", "--joins", "fade", "--no-transcribe", "--use-premade"})},
      {"blank pace", [](PipelineArgs& a, Settings&) { a.pace = "   "; },
       with_head({"--no-transcribe", "--use-premade"})},
      {"run options in order",
       [](PipelineArgs& a, Settings&) {
         // The expected list fixes the order of the flags. --no-transcribe comes after --no-people
         // but before --name, and --use-premade closes the list.
         a.use_api = false;
         a.look_for = " dogs ";
         a.focus = "funny";
         a.fast = true;
         // Passed on as text, with the leading space and both decimals of "12.50" kept. The name
         // below keeps its spaces too, whereas look_for is trimmed to "dogs".
         a.at = " 12.50,30.00";
         a.only_manual = true;
         a.no_people = true;
         a.name = " Trip ";
       },
       with_head({"--no-api", "--look-for", "dogs", "--focus", "funny", "--fast", "--at",
                  " 12.50,30.00", "--only-manual", "--no-people", "--no-transcribe", "--name",
                  " Trip ", "--use-premade"})},
      {"unknown focus", [](PipelineArgs& a, Settings&) { a.focus = "Funny"; },
       with_head({"--no-transcribe", "--use-premade"})},
      {"targets and featuring",
       [](PipelineArgs& a, Settings&) {
         // The ids are joined with a comma and no space, giving "3,7".
         a.targets = std::vector<int64_t>{3, 7};
         a.featuring = "mostly";
         a.mark = true;
       },
       with_head({"--targets", "3,7", "--featuring", "mostly", "--mark", "--no-transcribe",
                  "--use-premade"})},
      {"targets for anyone",
       [](PipelineArgs& a, Settings&) {
         a.targets = std::vector<int64_t>{3, 7};
         // "anyone" is not a featuring mode, so the targets and the mark are dropped along with it
         // and the list equals the default one.
         a.featuring = "anyone";
         a.mark = true;
       },
       with_head({"--no-transcribe", "--use-premade"})},
      {"only softened by the setting",
       [](PipelineArgs& a, Settings& s) {
         a.targets = std::vector<int64_t>{-4};
         a.featuring = "only";
         // This setting turns a requested "only" into "mostly". The negative id -4 still goes
         // through as a normal target.
         s.advanced.featuring = "mostly";
       },
       with_head({"--targets", "-4", "--featuring", "mostly", "--no-transcribe", "--use-premade"})},
      {"spaced only is not softened",
       [](PipelineArgs& a, Settings& s) {
         a.targets = std::vector<int64_t>{5};
         // The softening compares the text before trimming, so " only" does not match and stays
         // "only", although the argument itself is written without the space.
         a.featuring = " only";
         s.advanced.featuring = "mostly";
       },
       with_head({"--targets", "5", "--featuring", "only", "--no-transcribe", "--use-premade"})},
      {"fenced",
       [](PipelineArgs& a, Settings&) {
         a.from_s = 12.5;
         // A negative end means no end: --to is left out while --from is still written, with three
         // decimals.
         a.to_s = -1;
       },
       with_head({"--from", "12.500", "--no-transcribe", "--use-premade"})},
      {"fenced from minus zero to infinity",
       [](PipelineArgs& a, Settings&) {
         // Minus zero counts as a given start and must print without its sign, as 0.000. An
         // infinite end adds no --to.
         a.from_s = -0.0;
         a.to_s = std::numeric_limits<double>::infinity();
       },
       with_head({"--from", "0.000", "--no-transcribe", "--use-premade"})},
      {"format argument", [](PipelineArgs& a, Settings&) { a.format = "9:16"; },
       with_head({"--format", "9:16", "--no-transcribe", "--use-premade"})},
      {"unknown format argument", [](PipelineArgs& a, Settings&) { a.format = "4:3"; },
       with_head({"--no-transcribe", "--use-premade"})},
      {"settings after the range",
       [](PipelineArgs& a, Settings& s) {
         a.to_s = 30;
         s.hwaccel = false;
         s.advanced.quality = "best";
         // Adds no --size, and neither does the fade length of 7 below add a flag: such values are
         // passed over without an error.
         s.advanced.size = "HIGH";
         s.advanced.sound = "mute";
         // The word becomes a number for --floor: "relaxed" gives 0.35 here and "picky" gives 0.55
         // in the next row.
         s.advanced.picky = "relaxed";
         // The lead times use the shortest form, "0.5" and "1", unlike the range end of 30, which
         // is written as "30.000".
         s.advanced.lead_in = 0.5;
         s.advanced.lead_out = 1;
         s.advanced.fade_length = 7;
         s.advanced.vary = false;
       },
       with_head({"--to", "30.000", "--no-hwaccel", "--quality", "best", "--sound", "mute",
                  "--floor", "0.35", "--lead-in", "0.5", "--lead-out", "1", "--no-vary",
                  "--no-transcribe", "--use-premade"})},
      {"picky", [](PipelineArgs&, Settings& s) { s.advanced.picky = "picky"; },
       with_head({"--floor", "0.55", "--no-transcribe", "--use-premade"})},
      {"captions setting", [](PipelineArgs&, Settings& s) { s.advanced.captions = true; },
       with_head({"--burn-captions", "--transcribe", "--use-premade"})},
      {"look wins over the format and captions",
       [](PipelineArgs& a, Settings& s) {
         // On its own this setting burns captions and turns transcription on. The look's captions
         // are "none", which overrules it: no --burn-captions, and --no-transcribe. In the same
         // way the look's 1:1 replaces the 9:16 argument.
         s.advanced.captions = true;
         a.format = "9:16";
         a.look = default_look();
         a.look->shape = "1:1";
       },
       with_head(
           {"--format", "1:1", "--look",
            R"({"format":"1:1","frame":"fit","music":null,"overlay":{"bar":false,"caption_place":"lower","caption_size":"m","captions":"none","end_card":"none","end_text":null,"highlight":"yellow","logo":null,"logo_corner":"off","logo_size":"m"}})",
            "--no-transcribe", "--use-premade"})},
      {"karaoke look without a cut",
       [](PipelineArgs& a, Settings&) {
         // Without a cut there is no --look argument. The karaoke captions of the look still
         // count, so the run burns captions and therefore transcribes.
         a.no_cut = true;
         a.look = default_look();
         a.look->captions = "karaoke";
       },
       with_head({"--no-cut", "--burn-captions", "--transcribe", "--use-premade"})},
      {"karaoke look with a cut and the clip style",
       [](PipelineArgs& a, Settings& s) {
         a.look = default_look();
         a.look->captions = "karaoke";
         s.clip_style.captions = "karaoke";
         // The colour comes from the clip style and shows up twice: as --highlight and inside the
         // overlay of the look, which otherwise says "yellow".
         s.clip_style.highlight = "coral";
       },
       with_head(
           {"--burn-captions", "--captions", "karaoke", "--highlight", "coral", "--look",
            R"({"format":"source","frame":"fit","music":null,"overlay":{"bar":false,"caption_place":"lower","caption_size":"m","captions":"karaoke","end_card":"none","end_text":null,"highlight":"coral","logo":null,"logo_corner":"off","logo_size":"m"}})",
            "--transcribe", "--use-premade"})},
      {"brand kit",
       [](PipelineArgs& a, Settings& s) {
         a.brand = true;
         // Selects the second kit by its id, so the "fern" of the first must not appear. No
         // captions are burned, so the kit's "xl" and "top" add nothing, while its colour is
         // passed with its mixed case intact.
         a.kit = "k2";
         s.brand_kits = {
             BrandKit{"k1", "One", "", "", "", "", "", "", "", "fern", true},
             BrandKit{"k2", "Two", "xl", "top", "", "", "", "card", "", "#1A2b3C", true}};
       },
       // The kit's logo card without a logo file: no card, as a recut makes none.
       with_head({"--highlight", "#1A2b3C", "--progress-bar", "--no-transcribe", "--use-premade"})},
      {"make ahead", [](PipelineArgs& a, Settings&) { a.premake = true; },
       with_head({"--no-transcribe", "--premake"})},
  };
  for (const auto& c : cases) {
    // Fresh arguments and settings for each row, so that no change carries over into the next one.
    PipelineArgs a = base();
    Settings s = default_settings();
    c.change(a, s);
    EXPECT_EQ(build_pipeline_args(a, s), c.expected) << c.name;
  }
}

// The hash of the file is the key to the stored name. Only the second text of the entry is used,
// with its spaces; a blank one, an unknown key or no key gives no arguments. Keys are
// case-sensitive: "AA" does not find "aa".
TEST(PipelineArgs, ProjectNameUsesTheStoredFolderAsItIs) {
  Settings s = default_settings();
  s.project_names["aa"] = ProjectName{"Shown", " Trip 2024 "};
  s.project_names["bb"] = ProjectName{"Shown", "   "};
  EXPECT_EQ(project_name_args(s, std::string("aa")), (Strings{"--project-name", " Trip 2024 "}));
  EXPECT_EQ(project_name_args(s, std::string("bb")), Strings{});
  EXPECT_EQ(project_name_args(s, std::string("AA")), Strings{});
  EXPECT_EQ(project_name_args(s, std::nullopt), Strings{});
  PipelineArgs a = base();
  a.file_hash = "aa";
  Strings args = build_pipeline_args(a, s);
  // Elements 2 to 5, just after "process" and the path, show that the name goes between
  // --project-folder and --no-draft.
  EXPECT_EQ(Strings(args.begin() + 2, args.begin() + 6),
            (Strings{"--project-folder", "--project-name", " Trip 2024 ", "--no-draft"}));
}

TEST(PipelineArgs, NumbersInTheirEngineForms) {
  EXPECT_EQ(shortest_decimal(1), "1");
  EXPECT_EQ(shortest_decimal(0.5), "0.5");
  EXPECT_EQ(shortest_decimal(-0.0), "0");
  // Plain digits even for tiny values, never an exponent. The sum below needs all 17 digits to
  // read back as the same double.
  EXPECT_EQ(shortest_decimal(1e-7), "0.0000001");
  EXPECT_EQ(shortest_decimal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(detect_from_arg(-3), "0");
  EXPECT_EQ(detect_from_arg(12.5), "12.5");
  EXPECT_EQ(detect_from_arg(30), "30");
  // Not a number is treated like a negative start: detection begins at 0.
  EXPECT_EQ(detect_from_arg(std::numeric_limits<double>::quiet_NaN()), "0");
  // Half a millisecond rounds up to 0.001, so the end stays above the start. A start of 0 is still
  // written out.
  EXPECT_EQ(source_range_args(0, 0.0005), (Strings{"--from", "0.000", "--to", "0.001"}));
  EXPECT_TRUE(is_featuring_mode("only"));
  EXPECT_FALSE(is_featuring_mode("anyone"));
  EXPECT_FALSE(is_featuring_mode("Only"));
}

// Burning lets the caption flags through; the brand lets the progress bar, logo and end card
// through. Each row holds a full style, so whatever is missing from its list was held back by a
// rule.
TEST(CutLook, KitArgumentsFollowBurnAndBrand) {
  testing::TempDir dir;
  // Three letters of text are enough, as the file only has to exist and is not decoded here.
  testing::write_file(dir.path() / "logo.png", "png");
  ClipStyle karaoke;
  karaoke.captions = "karaoke";
  karaoke.highlight = "coral";
  karaoke.caption_size = "l";
  karaoke.caption_place = "top";
  ClipStyle branded;
  branded.logo = " " + (dir.path() / "logo.png").string() + " ";
  branded.logo_corner = "top-left";
  branded.logo_size = "s";
  branded.end_card = "subscribe";
  // After trimming, 101 characters remain, the last one taking two bytes. The argument is cut to
  // 80, so only the letter x is left.
  branded.end_text = "  " + std::string(100, 'x') + "\xC3\xA9 ";
  branded.progress_bar = true;
  // One digit short of a colour, so no branded row shows --highlight.
  branded.highlight = "#1A2B3";
  struct Case {
    const char* name;
    ClipStyle style;
    bool brand, burn;
    Strings expected;
  } cases[] = {
      {"nothing asked", karaoke, false, false, {}},
      {"karaoke burned",
       karaoke,
       false,
       true,
       {"--captions", "karaoke", "--caption-size", "l", "--caption-place", "top", "--highlight",
        "coral"}},
      {"plain burned",
       [&] {
         auto s = karaoke;
         // Plain captions have no highlighted word: the style still says "coral", but --highlight
         // disappears.
         s.captions = "plain";
         return s;
       }(),
       false,
       true,
       {"--captions", "plain", "--caption-size", "l", "--caption-place", "top"}},
      {"bold burned",
       [&] {
         auto s = karaoke;
         // Bold leaves out --captions altogether and keeps only size and place.
         s.captions = "bold";
         return s;
       }(),
       false,
       true,
       {"--caption-size", "l", "--caption-place", "top"}},
      {"brand",
       branded,
       true,
       false,
       {"--progress-bar", "--logo", (dir.path() / "logo.png").string(), "--logo-corner", "top-left",
        "--logo-size", "s", "--end-card", "subscribe", "--end-text", std::string(80, 'x')}},
      {"logo off",
       [&] {
         auto s = branded;
         // Switching the corner off removes all three logo flags, yet the logo card stays because
         // the file exists. The card takes no --end-text, although the style still has one.
         s.logo_corner = "off";
         s.end_card = "card";
         return s;
       }(),
       true,
       false,
       {"--progress-bar", "--end-card", "card"}},
      {"logo missing: no end card either",
       [&] {
         auto s = branded;
         // A path to a file that does not exist drops even the "subscribe" card, not just the logo
         // flags.
         s.logo = "/no/logo.png";
         return s;
       }(),
       true,
       false,
       {"--progress-bar"}},
      {"no logo chosen: no logo card",
       [&] {
         auto s = branded;
         s.logo = "";
         s.end_card = "card";
         return s;
       }(),
       true,
       false,
       {"--progress-bar"}},
      {"subscribe line without words",
       [&] {
         auto s = branded;
         // Blank words remove only --end-text; the card itself stays.
         s.end_text = "  ";
         return s;
       }(),
       true,
       false,
       {"--progress-bar", "--logo", (dir.path() / "logo.png").string(), "--logo-corner", "top-left",
        "--logo-size", "s", "--end-card", "subscribe"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_kit_args(c.style, c.brand, c.burn), c.expected) << c.name;

  for (const char* colour : {"#1A2b3C", "white", "#000000"}) EXPECT_TRUE(is_caption_colour(colour));
  // In turn: five digits, seven characters without the #, a letter beyond F, a name with a
  // capital, and nothing.
  for (const char* colour : {"#1A2B3", "1A2B3C7", "#1A2B3G", "Yellow", ""}) {
    EXPECT_FALSE(is_caption_colour(colour)) << colour;
  }
}

TEST(CutLook, LookJsonAndBrandKits) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "logo.png", "png");
  ClipStyle style;
  EXPECT_EQ(
      build_look_json(style, default_look()),
      R"({"format":"source","frame":"fit","music":null,"overlay":{"bar":false,"caption_place":"lower","caption_size":"m","captions":"none","end_card":"none","end_text":null,"highlight":"yellow","logo":null,"logo_corner":"off","logo_size":"m"}})");

  style.logo = (dir.path() / "logo.png").string();
  CutLook look = default_look();
  // The look's switch becomes the word "card" once the style has a logo file, even with the logo
  // corner off.
  look.end_card = true;
  look.music = Json::parse(R"({"track":"tovu/a.mp3","volume":0.5})");
  // A shape that is not taken becomes null in the JSON instead of raising an error.
  look.shape = "4:5";
  look.frame = "follow";
  Json out = Json::parse(build_look_json(style, look));
  EXPECT_EQ(out["overlay"]["logo"], style.logo);
  EXPECT_EQ(out["overlay"]["logo_corner"], "off");
  EXPECT_EQ(out["overlay"]["end_card"], "card");
  EXPECT_EQ(out["music"], look.music);
  EXPECT_EQ(out["format"], nullptr);
  EXPECT_EQ(out["frame"], "follow");
  // Only an object is accepted as music, so a text and an array both become null. The frame "fill"
  // likewise falls back to "fit".
  for (Json music : {Json("song"), Json::array({1, 2})}) {
    look.music = music;
    look.frame = "fill";
    Json again = Json::parse(build_look_json(style, look));
    EXPECT_EQ(again["music"], nullptr);
    EXPECT_EQ(again["frame"], "fit");
  }
  style.end_card = "subscribe";
  style.end_text = " Follow for more ";
  EXPECT_EQ(Json::parse(build_look_json(style, look))["overlay"]["end_text"], "Follow for more");

  Settings settings = default_settings();
  // Tells the two outcomes apart: an unknown kit id falls back to this clip style and gives
  // "fern", while a known kit is used even where its highlight is empty.
  settings.clip_style.highlight = "fern";
  settings.brand_kits = {BrandKit{"k", "Kit", "l", "top", "", "", "", "", "", "", false}};
  EXPECT_EQ(resolve_brand_kit(settings, std::string("nope")).highlight, "fern");
  ClipStyle kit = resolve_brand_kit(settings, std::string("k"));
  EXPECT_EQ(kit.caption_place, "middle");
  EXPECT_EQ(kit.caption_size, "l");
  EXPECT_EQ(kit.highlight, "");
}

TEST(CutLook, ReadsTheLookObjectOrSaysWhatItMustBe) {
  // An unknown key such as "extra" is ignored, and null is allowed for music.
  CutLook look = read_cut_look(Json::parse(
      R"({"captions":"pop","progressBar":true,"logo":false,"endCard":true,"music":null,"shape":"9:16","frame":"centre","extra":[1]})"));
  EXPECT_EQ(look.captions, "pop");
  EXPECT_TRUE(look.progress_bar);
  EXPECT_TRUE(look.end_card);
  EXPECT_FALSE(look.music);
  EXPECT_EQ(look.frame, "centre");
  // Wrong kinds throw instead of being replaced by defaults: null for a text, a text for a switch,
  // and a text in place of the whole object.
  for (const char* bad : {R"({"captions":null})", R"({"logo":"yes"})", R"("look")"}) {
    EXPECT_THROW(read_cut_look(Json::parse(bad)), RecordError) << bad;
  }
}

TEST(EngineCommands, LinksAreTrimmedAndCheckedWhole) {
  EXPECT_EQ(checked_link("  https://example.com/v?a=1 \n"), "https://example.com/v?a=1");
  EXPECT_EQ(checked_link("http://127.0.0.1:8080/a.mp4"), "http://127.0.0.1:8080/a.mp4");
  // Spaces are trimmed only at the ends; one inside refuses the link, and so does the no-break
  // space written as C2 A0. The literal is split there because "b" would otherwise be read as part
  // of the hex escape. The scheme must be http or https in lower case.
  for (const char* bad : {"https://exa mple.com", "HTTPS://example.com", "ftp://example.com",
                          "https://a\xC2\xA0"
                          "b",
                          "file:///etc/passwd", "example.com"}) {
    EXPECT_FALSE(checked_link(bad)) << bad;
  }
}

// Lines that are not JSON are skipped, but the first one that parses ends the search. A bare 7 or
// an object without a guess therefore gives null even when a good line follows. The guess must be
// a text, so 3 is refused.
TEST(EngineCommands, TheFirstJsonLineDecidesTheGuess) {
  struct Case {
    const char* output;
    Json expected;
  } cases[] = {
      {"warming up\n{\"guess\":\"vlog\",\"family\":\"talking\",\"confident\":true}\r\n",
       Json::parse(R"({"guess":"vlog","family":"talking","confident":true})")},
      {"{\"family\":\"talking\"}\n{\"guess\":\"vlog\"}\n", nullptr},
      {"{\"guess\":3}\n", nullptr},
      {"  {\"guess\":\"sport\"}  ", Json::parse(R"({"guess":"sport"})")},
      {"7\n{\"guess\":\"vlog\"}\n", nullptr},
      {"no json at all\n", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(read_guess(c.output), c.expected) << c.output;
}

}  // namespace
}  // namespace tovu
