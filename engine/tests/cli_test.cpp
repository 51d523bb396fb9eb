// The command line: what the app sends is accepted, and a slip on the app's side (an unknown
// flag, a value outside a list the app filters) is refused with exit 2.
#include "cli.hpp"
#include "commands.hpp"
#include "engine_test.hpp"
#include "render.hpp"
#include "support/temp_env.hpp"

namespace tovu::standin::testing {
namespace {

// Throws something other than UsageError for an unknown name, so a mistyped subcommand in a table
// row ends the test with an error and does not pass for a refused line.
const CommandSpec& spec_of(const std::string& name) {
  for (const auto& sub : subcommands()) {
    if (sub.spec.name == name) return sub.spec;
  }
  throw std::runtime_error("no subcommand " + name);
}

// One command line and whether parse_args should take it. The words must hold at least the
// subcommand, since the loop reads the first one unchecked.
struct LineCase {
  std::vector<std::string> words;  // subcommand first
  bool accepted;
};

// Checks the parsing alone: no engine is started and no footage is opened, so the paths in the
// rows need not exist.
TEST(CommandLine, AcceptsWhatTheAppBuildsAndRefusesSlips) {
  // Many refused rows sit close to an accepted one, so that a single difference decides. The floor
  // takes 0.35 but not 0.5, though both are numbers; "podcast" passes and "Podcast" does not;
  // "auto" is a duration for process but no length for clips. Other rows cover the form of the
  // line: a value joined with an equals sign, a value given to a plain switch, a value left out, a
  // flag given twice, and a positional too few or too many. A flag added to the app's calls needs
  // its place in an accepted row.
  const std::vector<LineCase> cases = {
      {{"process", "/v/a.mp4", "--project-folder", "--no-draft", "--duration", "60s", "--prefer",
        "action", "--stills", "12", "--no-transcribe", "--use-premade"},
       true},
      {{"process",
        "/v/a.mp4",
        "--project-folder",
        "--project-name",
        " Trip ",
        "--no-draft",
        "--duration",
        "auto",
        "--prefer",
        "auto",
        "--stills",
        "0",
        "--pace",
        "  brisk ",
        "--joins",
        "fade",
        "--no-api",
        "--look-for",
        "dogs",
        "--focus",
        "funny",
        "--fast",
        "--no-cut",
        "--at",
        "12.34,56.00",
        "--only-manual",
        "--targets",
        "3,7",
        "--featuring",
        "mostly",
        "--mark",
        "--no-people",
        "--from",
        "12.500",
        "--to",
        "30.000",
        "--no-hwaccel",
        "--format",
        "9:16",
        "--quality",
        "best",
        "--size",
        "720",
        "--sound",
        "even",
        "--floor",
        "0.35",
        "--lead-in",
        "0.5",
        "--lead-out",
        "1",
        "--fade-length",
        "0.3",
        "--burn-captions",
        "--no-vary",
        "--captions",
        "karaoke",
        "--caption-size",
        "xl",
        "--caption-place",
        "top",
        "--highlight",
        "#1A2b3C",
        "--progress-bar",
        "--logo",
        "/k/logo.png",
        "--logo-corner",
        "top-left",
        "--logo-size",
        "s",
        "--end-card",
        "subscribe",
        "--end-text",
        "Bye",
        "--look",
        "{\"format\":\"9:16\"}",
        "--transcribe",
        "--name",
        "Mine",
        "--premake"},
       true},
      {{"process", "/v/a.mp4", "--duration=30s", "--format=1:1"}, true},
      {{"process", "/v/a.mp4", "--colour", "red"}, false},
      {{"process", "/v/a.mp4", "--format", "4:3"}, false},
      {{"process", "/v/a.mp4", "--quality", "High"}, false},
      {{"process", "/v/a.mp4", "--caption-size", "m"}, false},
      {{"process", "/v/a.mp4", "--featuring", "anyone"}, false},
      {{"process", "/v/a.mp4", "--floor", "0.5"}, false},
      {{"process", "/v/a.mp4", "--no-cut=yes"}, false},
      {{"process", "/v/a.mp4", "--stills"}, false},
      {{"process"}, false},
      {{"save-clips",
        "/v/a.mp4",
        "--only",
        "3,5",
        "--quality",
        "smaller",
        "--sound",
        "mute",
        "--format",
        "9:16",
        "--frame",
        "centre",
        "--captions",
        "bold",
        "--highlight",
        "coral",
        "--end-card",
        "card",
        "--caption-size",
        "s",
        "--caption-place",
        "middle",
        "--hook",
        "--hook-place",
        "middle",
        "--punch-ins",
        "--editor-files",
        "--broll",
        "--progress-bar",
        "--logo",
        "/k/l.png",
        "--logo-corner",
        "bottom-left",
        "--logo-size",
        "l",
        "--end-text",
        "Hi",
        "--language",
        "ja",
        "--project-folder",
        "--use-premade"},
       true},
      {{"save-clips", "/v/a.mp4", "--hook-place", "top"}, false},
      {{"save-clips", "/v/a.mp4", "--language", "it"}, false},
      {{"clips", "/v/a.mp4", "--no-api", "--length", "60s", "--count", "12", "--no-people",
        "--more", "--kind", "podcast", "--focus", "opinions", "--look-for", "x", "--from", "12.346",
        "--tighten"},
       true},
      {{"clips", "/v/a.mp4", "--kind", "Podcast"}, false},
      {{"clips", "/v/a.mp4", "--length", "auto"}, false},
      {{"recut", "42", "--look", "{}"}, true},
      {{"recut", "42", "43"}, false},
      {{"hold", "12", "--seed", "3.5,0.1,0.2,0.4,0.9", "--seed", "5,0,0,1,1"}, true},
      {{"broll-looks", "--hash=ab12", "--shape=9:16", "--shot=1::4.50::a dog"}, true},
      {{"broll-looks", "--hash=ab12", "--shape=4:5"}, false},
      {{"share"}, true},
      {{"share", "now"}, false},
      {{"fetch", "https://x/y", "--update"}, true},
  };
  for (const auto& c : cases) {
    // Names the failing row by its subcommand and third word, which is mostly the flag under test,
    // as the second is mostly the footage. Rows of one or two words show the subcommand alone.
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 2 ? c.words[2] : ""));
    std::vector<std::string> rest(c.words.begin() + 1, c.words.end());
    bool accepted = true;
    // Only UsageError counts as a refusal. Any other exception leaves the loop and fails the test,
    // even in a row that expects to be refused.
    try {
      parse_args(spec_of(c.words[0]), rest);
    } catch (const UsageError&) {
      accepted = false;
    }
    // A row that fails does not stop the loop, so one run shows every row that is wrong.
    EXPECT_EQ(accepted, c.accepted);
  }
}

// Values must come through untouched, with the spaces around "  brisk " and the quotes inside the
// JSON kept, whether they follow the flag or an equals sign. Lists are split when asked for by
// type: "12.5,30" is read as two numbers and "3,7" as two integers.
TEST(CommandLine, KeepsValuesAsGiven) {
  Args args =
      parse_args(spec_of("process"), {"/v/a.mp4", "/v/b.mp4", "--pace", "  brisk ", "--at=12.5,30",
                                      "--targets", "3,7", "--look", "{\"frame\":\"fit\"}"});
  EXPECT_EQ(args.positional, (std::vector<std::string>{"/v/a.mp4", "/v/b.mp4"}));
  EXPECT_EQ(args.value("pace"), "  brisk ");
  EXPECT_EQ(args.number_list("at"), (std::vector<double>{12.5, 30}));
  EXPECT_EQ(args.integer_list("targets"), (std::vector<long long>{3, 7}));
  EXPECT_EQ(args.value("look"), "{\"frame\":\"fit\"}");
  // The whole expression is under test, so the refusal may come from the parse or from reading the
  // list; one bad item is enough to refuse the good one beside it.
  EXPECT_THROW(parse_args(spec_of("process"), {"/v/a.mp4", "--at", "12,x"}).number_list("at"),
               UsageError);
}

// Gives the tests below their own suite name over the shared fixture. Unlike the ones above, they
// run the engine and judge it by its exit status, its output and the files it leaves.
class EngineCommandLine : public EngineTest {};

TEST_F(EngineCommandLine, VersionAnswersAtOnceAndTouchesNothing) {
  EngineRun run = run_engine({"--version"});
  EXPECT_EQ(run.status, 0);
  // Exactly one line break, so the answer is a single finished line that a caller can read whole.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  EXPECT_NE(run.out.find("tovu"), std::string::npos);
  // A database in the work folder would mean that asking for the version had already set up the
  // engine's storage.
  EXPECT_FALSE(fs::exists(work() / "tovu.db"));
}

// The four runs share one log, and its order is the order of the runs. Adding or moving a run
// shifts the indexes checked at the end.
TEST_F(EngineCommandLine, BadLinesExitTwoAndEveryLineIsLogged) {
  fs::path log = root() / "argv.log";
  env_.set("TOVU_STANDIN_LOG", log.string());
  EXPECT_EQ(run_engine({"process", "/v/a.mp4", "--format", "4:3"}).status, 2);
  EXPECT_EQ(run_engine({"no-such-thing"}).status, 2);
  EXPECT_EQ(run_engine({"recut", "42", "--look", "not json"}).status, 2);
  EXPECT_EQ(run_engine({"--version"}).status, 0);
  // Each line must be a JSON document by itself; a broken one makes the parse throw and the test
  // fail.
  std::istringstream lines(tovu::testing::read_file(log));
  std::vector<Json> logged;
  for (std::string line; std::getline(lines, line);) logged.push_back(Json::parse(line));
  // Stops here on a wrong count, because the checks below index into the list. Four entries show
  // that the three refused lines were logged as well as the one that succeeded.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0], Json::array({"process", "/v/a.mp4", "--format", "4:3"}));
  EXPECT_EQ(logged[2], Json::array({"recut", "42", "--look", "not json"}));
  EXPECT_EQ(logged[3], Json::array({"--version"}));
}

// A render's picture size follows the shape's proportions from the contract.
TEST(RenderSize, ShapesSizesAndTheSourcesOwn) {
  struct Case {
    const char* format;
    const char* size;
    int width, height;
  };
  // Each row is worked out for a 640 by 480 source. A numbered size sets the height and the shape
  // gives the width: 9:16 at 1080 is 607.5 wide, expected as 608, and the source's own shape at
  // 720 grows by half to 960 by 720. With the size left at "source", a named shape has a short
  // side of 720. The last row, with a shape and a size not used in the others, expects the
  // source's own size back.
  const Case cases[] = {{"9:16", "source", 720, 1280}, {"1:1", "source", 720, 720},
                        {"16:9", "source", 1280, 720}, {"9:16", "1080", 608, 1080},
                        {"16:9", "720", 1280, 720},    {"1:1", "1080", 1080, 1080},
                        {"source", "source", 640, 480}, {"source", "720", 960, 720},
                        {"4:5", "huge", 640, 480}};
  for (const auto& c : cases) {
    RenderLook look;
    look.format = c.format;
    look.size = c.size;
    FrameSize size = output_size(look, 640, 480);
    // Compared as a pair, so a failure shows width and height together.
    EXPECT_EQ(std::pair(size.width, size.height), std::pair(c.width, c.height))
        << c.format << " " << c.size;
  }
}

}  // namespace
}  // namespace tovu::standin::testing
