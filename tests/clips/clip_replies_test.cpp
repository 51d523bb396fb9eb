#include "clips/clip_replies.hpp"

#include <gtest/gtest.h>

#include "clips_fixture.hpp"
#include "settings/keys.hpp"
#include "support/processes.hpp"

namespace tovu {
namespace {

using testing::ClipsTest;
using testing::kHash;
using Strings = std::vector<std::string>;

// A fake engine that logs its arguments, one a line, and prints FAKE_REPLY.
class Replies : public ClipsTest {
 protected:
  void SetUp() override {
    ClipsTest::SetUp();
    testing::write_program(engine(),
                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_LOG\"\n"
                           "printf '%s' \"$FAKE_REPLY\"\n");
    env_.set("ARGS_LOG", (root() / "args.log").string());
    put_clips(
        R"({"file_hash":"abc123","clips":[{"start_s":12,"end_s":20.25,"title":"Kept"},{"start_s":30,"end_s":40,"title":" "}]})");
  }
  Answer ask(const char* command, const std::string& reply, double start = 12, double end = 20.25) {
    env_.set("FAKE_REPLY", reply);
    std::filesystem::remove(root() / "args.log");
    return call(command,
                {{"fileHash", kHash}, {"paths", {"/v/a.mp4"}}, {"startS", start}, {"endS", end}});
  }
  Strings engine_args() {
    std::string log = testing::read_file(root() / "args.log");
    Strings lines;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(log.substr(at, end - at));
    }
    return lines;
  }
  bool engine_ran() { return std::filesystem::exists(root() / "args.log"); }
};

TEST_F(Replies, OpeningLinesAreTidiedAndStoredAsOtherTitlesFromTheFirstJsonLine) {
  Answer a =
      ask("suggest_hooks",
          "progress text\n{\"lines\":[\"  one   two \",\"\",\"three\",\"four\",\"five\"]}\r\n");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(engine_args(), (Strings{"hook-lines", "/v/a.mp4", "--start", "12", "--end", "20.25"}));
  Json clip = stored_json()["clips"][0];
  EXPECT_EQ(clip["title"], "Kept");
  EXPECT_EQ(clip["other_titles"], Json::parse(R"(["one two","three","four"])"));
  EXPECT_EQ(a.reply.json["clips"][0]["otherTitles"].size(), 3u);

  ASSERT_TRUE(ask("suggest_hooks", "{\"lines\":[\"" + std::string(200, 'w') + "\"]}", 30, 40).ok);
  clip = stored_json()["clips"][1];
  EXPECT_EQ(clip["title"], std::string(120, 'w'));
  EXPECT_EQ(clip["other_titles"], Json::array({std::string(120, 'w')}));
}

TEST_F(Replies, OpeningLineRepliesThatDoNotServeFailWithTheirSentenceAndWriteNothing) {
  const std::string before = stored();
  struct Case {
    const char* reply;
    const char* error;
  } cases[] = {
      {"{\"stage\":\"words\"}\n{\"lines\":[\"a\"]}",
       "Tovu couldn't write a line for this clip. Try again."},
      {"{\"lines\":[],\"detail\":\"no AI key\"}", "Tovu's lines need AI on, with a key or a pass."},
      {"{\"lines\":[],\"detail\":\"no words in this clip\"}",
       "This clip has no words to write a line from."},
      {"{\"lines\":[],\"detail\":\"busy\"}", "No lines this time: busy."},
      {"{\"lines\":[]}", "Tovu couldn't write a line for this clip. Try again."},
      {"{\"lines\":[\"  \"]}", "Tovu couldn't write a line for this clip. Try again."},
      {"{\"detail\":\"no AI key\"}", "Tovu couldn't write a line for this clip. Try again."},
      {"nothing at all", "Tovu couldn't write a line for this clip. Try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(ask("suggest_hooks", c.reply).error, c.error) << c.reply;
  EXPECT_EQ(ask("suggest_hooks", "{\"lines\":[\"a\"]}", 12.01, 20.25).error,
            "That clip isn't in the list any more. Find clips again, or reopen this video.");
  EXPECT_EQ(stored(), before);
}

TEST_F(Replies, SuggestionsCheckPathsAndAiHelpBeforeTheEngineRuns) {
  auto with = [&](const char* command, Json paths) {
    return call(command, {{"fileHash", kHash}, {"paths", paths}, {"startS", 12}, {"endS", 20.25}})
        .error;
  };
  EXPECT_EQ(with("suggest_hooks", Json::array()),
            "Nothing to write a line from \u2014 no video was given.");
  EXPECT_EQ(with("suggest_broll", Json::array()),
            "Nothing to suggest shots from \u2014 no video was given.");
  EXPECT_EQ(with("suggest_hooks", {"-v"}), "\u201c-v\u201d isn't a file Tovu can open.");
  settings(R"({"use_api":false})");
  EXPECT_EQ(with("suggest_hooks", {"/v/a.mp4"}),
            "Tovu's lines need AI help on. Turn it on in Settings.");
  EXPECT_EQ(with("suggest_broll", {"/v/a.mp4"}),
            "Suggesting shots needs AI help on. Turn it on in Settings.");
  EXPECT_FALSE(engine_ran());
}

TEST_F(Replies, BrollIdeasKeepTheFirstThreeUsableOnesRoundedAndCut) {
  Answer a = ask(
      "suggest_broll",
      R"({"shots":[{"at_s":12.3456,"end_s":15.999,"what":")" + std::string(90, 'w') +
          R"("},{"at_s":"1","end_s":2,"what":"bad"},{"end_s":2,"what":"no start"},[13,14,"list form","words",false],{"at_s":1,"end_s":2,"what":"third","words":"said"},{"at_s":3,"end_s":4,"what":"fourth"}]})");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(engine_args()[0], "broll-ideas");
  Json clip = stored_json()["clips"][0];
  EXPECT_EQ(
      clip["broll"],
      Json::parse(
          R"([{"at_s":12.35,"end_s":16.0,"use":true,"what":")" + std::string(80, 'w') +
          R"(","words":""},{"at_s":13.0,"end_s":14.0,"use":false,"what":"list form","words":"words"},{"at_s":1.0,"end_s":2.0,"use":true,"what":"third","words":"said"}])"));
  EXPECT_EQ(a.reply.json["clips"][0]["broll"].size(), 3u);

  ASSERT_TRUE(ask("suggest_broll", R"({"shots":[]})").ok);
  EXPECT_EQ(stored_json()["clips"][0]["broll"], Json::array());
  EXPECT_EQ(ask("suggest_broll", R"({"detail":"no AI key"})").error,
            "Tovu couldn't get ideas for this clip. Try again.");
  EXPECT_EQ(ask("suggest_broll", R"({"shots":[],"detail":"no AI key"})").error,
            "Suggesting shots needs AI on, with a key or a pass.");
}

TEST_F(Replies, StockLooksPassTwelveShotsClampedAndTheShapeTheEngineKnows) {
  store_->write(kStockKeyEntry, std::string(24, 'a'));
  Json shots = Json::array();
  for (int i = 0; i < 15; ++i) {
    shots.push_back({{"what", "  shot " + std::to_string(i) + " "},
                     {"seconds", i == 0   ? 0.2
                                 : i == 1 ? 90
                                          : 4.5},
                     {"use", i != 2}});
  }
  env_.set("FAKE_REPLY", R"({"looks":[{"url":"x"}],"extra":1})");
  Answer a = call("broll_looks", {{"fileHash", kHash}, {"shots", shots}, {"shape", "4:5"}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.reply.json, Json::parse(R"({"looks":[{"url":"x"}],"extra":1})"));
  Strings args = engine_args();
  ASSERT_EQ(args.size(), 15u);
  EXPECT_EQ(Strings(args.begin(), args.begin() + 6),
            (Strings{"broll-looks", "--hash=abc123", "--shape=16:9", "--shot=1::1.00::shot 0",
                     "--shot=1::60.00::shot 1", "--shot=0::4.50::shot 2"}));
  EXPECT_EQ(args.back(), "--shot=1::4.50::shot 11");

  env_.set("FAKE_REPLY", R"({"looks":{}})");
  EXPECT_EQ(call("broll_looks", {{"fileHash", kHash}, {"shots", shots}, {"shape", "1:1"}}).error,
            "Tovu couldn't get pictures of the shots.");
  EXPECT_EQ(engine_args()[2], "--shape=1:1");
}

TEST_F(Replies, StockLooksWithoutShotsOrStockAccessAnswerNoLooksWithoutTheEngine) {
  Json none = Json::parse(R"({"looks":[]})");
  Json one = Json::array({{{"what", "sky"}, {"seconds", 2}, {"use", true}}});
  EXPECT_EQ(call("broll_looks", {{"fileHash", kHash}, {"shots", Json::array()}, {"shape", ""}})
                .reply.json,
            none);
  EXPECT_EQ(call("broll_looks", {{"fileHash", kHash}, {"shots", one}, {"shape", ""}}).reply.json,
            none);
  EXPECT_FALSE(engine_ran());
  EXPECT_EQ(call("broll_looks", {{"fileHash", "zz"}, {"shots", one}, {"shape", ""}}).error,
            "That isn't a video Tovu knows.");
}

}  // namespace
}  // namespace tovu
