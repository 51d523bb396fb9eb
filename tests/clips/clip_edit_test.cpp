/*
 * Applies single edits to a clip document held as JSON and compares the clip that results, so the
 * rules for plans, music, cut words, titles and bounds are pinned without a running app. Most
 * tests build a document from text, pass it through one helper that reads the edit into its record
 * and applies it in memory, and look at the first clip. A clip is addressed by its current start
 * and end, so a test that edits a moved clip has to name the new bounds. The last test sends the
 * same kind of edit through the command and checks the answer and the stored JSON.
 */
#include "clips/clip_edit.hpp"

#include <gtest/gtest.h>

#include "clips_fixture.hpp"
#include "command/command.hpp"

namespace tovu {
namespace {

using testing::ClipsTest;
using testing::kHash;

// A document with one clip at 100-130 s in a 300 s video; `extra` adds keys to the clip.
Json document(const std::string& clip_extra = "", const std::string& file_extra = "") {
  // Both extras are spliced in as raw JSON text, so each must be empty or begin with a comma.
  // `file_extra` lands beside `duration_s`, `clip_extra` inside the clip.
  return Json::parse(R"({"file_hash":"ab","duration_s":300)" + file_extra +
                     R"(,"clips":[{"start_s":100,"end_s":130,"title":"Found title")" + clip_extra +
                     "}]}");
}

ClipEdit edit_of(const Json& value) {
  return read_record<ClipEdit>(value);
}

// Takes the document by value, so the caller's copy stays as it was. `start` and `end` must equal
// the bounds stored in the clip, because they are how it is found. "NOW" is the stamp expected in
// `edited_at`.
Json edited(Json doc, const Json& edit, double start = 100, double end = 130) {
  apply_clip_edit(doc, start, end, edit_of(edit), "NOW");
  return doc["clips"][0];
}

TEST(ClipEdit, KeptAndPostLeaveEditedAtAloneWhileMusicAndBrollSetIt) {
  EXPECT_FALSE(edited(document(), {{"kept", true}}).contains("edited_at"));
  // A plan of the wrong type is read as the empty plan, with all its keys written out, rather than
  // refused.
  Json post = edited(document(), {{"post", 5}});
  EXPECT_EQ(
      post["post"],
      Json::parse(R"({"to":[],"text":{},"when":null,"posted":{},"skip":false,"cover_s":null})"));
  EXPECT_FALSE(post.contains("edited_at"));
  // Empty music settings equal the defaults, so the key is removed; that still counts as an edit
  // and sets the stamp.
  Json music = edited(document(R"(,"music":{"track":"tovu/a.mp3"})"), {{"music", Json::object()}});
  EXPECT_FALSE(music.contains("music"));
  EXPECT_EQ(music["edited_at"], "NOW");
  // Null means the plan was not sent, so the stored one stays. It does not clear the plan.
  Json kept_plan = edited(document(R"(,"post":{"to":["x"]})"), {{"post", nullptr}});
  EXPECT_EQ(kept_plan["post"]["to"], Json::array({"x"}));
}

TEST(ClipEdit, APostingPlanKeepsOnlyWhatItsRulesAllow) {
  Json plan = edited(document(),
                     {{"post",
                       {{"to", {"tiktok", "tiktok", "x", "email", "tiktok"}},
                        {"text", {{"all", std::string(3005, 'a')}, {"x", "hi"}, {"mail", "no"}}},
                        {"posted", {{"x", "https://x/1"}, {"all", "no"}}},
                        {"when", "2025-03-01T10:00:00+00:00"},
                        {"skip", true},
                        {"coverS", 600}}}})["post"];
  // Only neighbouring repeats collapse: the first two "tiktok" become one, "email" is dropped as
  // unknown, and the "tiktok" after "x" stays because another target stands between.
  EXPECT_EQ(plan["to"], Json::parse(R"(["tiktok","x","tiktok"])"));
  EXPECT_EQ(plan["text"]["all"].get<std::string>().size(), 3000u);
  EXPECT_FALSE(plan["text"].contains("mail"));
  // "all" is a caption shared by the targets, not a place to post, so it is accepted under `text`
  // but dropped from `posted`.
  EXPECT_EQ(plan["posted"], Json::parse(R"({"x":"https://x/1"})"));
  EXPECT_EQ(plan["when"], "2025-03-01T10:00:00+00:00");
  EXPECT_EQ(plan["skip"], true);
  // The cover is sent as `coverS` and stored as `cover_s`. 600 is the highest value accepted here;
  // the cases below show 600.5 and -1 turning into null, not being clamped.
  EXPECT_EQ(plan["cover_s"], 600);
  // Each case sends one plan and checks one key of the result. The last sends an array, which is
  // read by position in the order to, text, when, posted, skip, cover_s, so its sixth value, 4,
  // becomes the cover.
  struct Case {
    Json post;
    const char* key;
    Json want;
  } cases[] = {
      {{{"when", "2025-03-01 10:00:00+00:00"}}, "when", nullptr},
      {{{"when", "tomorrow"}}, "when", nullptr},
      {{{"cover_s", 600.5}}, "cover_s", nullptr},
      {{{"cover_s", -1}}, "cover_s", nullptr},
      {{{"to", "x"}}, "to", Json::array()},  // a wrong type gives the empty plan
      {Json::parse(R"([["x"],{},null,{},true,4])"), "cover_s", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edited(document(), {{"post", c.post}})["post"][c.key], c.want) << c.post;
  }
}

TEST(ClipEdit, APlanChangeMadeFromAnOlderReadWritesOnlyWhatItChanged) {
  // Stored now: TikTok noted as posted since the page read the plan without it.
  const std::string stored =
      R"(,"post":{"to":["tiktok","reels"],"text":{"all":"Lake","reels":"Reel words"},)"
      R"("when":null,"posted":{"tiktok":"T2","x":"X1"},"skip":false,"cover_s":null})";
  const Json base = Json::parse(R"({"to":["tiktok","reels"],"text":{"all":"Lake","reels":"Reel words"},
    "when":null,"posted":{"x":"X1"},"skip":false,"coverS":null})");
  // Builds what the page would send: its older read with one change, together with that older read
  // as `postBase`. Comparing the two shows what the page changed. For "skip", neither holds the
  // tiktok note, so its absence is no change and the stored "T2" survives.
  auto changed = [&](const char* patch) {
    Json post = base;
    post.merge_patch(Json::parse(patch));
    return edited(document(stored), {{"post", post}, {"postBase", base}})["post"];
  };
  struct Case {
    const char* change;
    const char* patch;
    const char* want;  // how the stored plan changes, as a merge patch
  } cases[] = {
      {"skip", R"({"skip":true})", R"({"skip":true})"},
      {"targets", R"({"to":["reels"]})", R"({"to":["reels"]})"},
      {"cover, sent as the page names it", R"({"coverS":4.5})", R"({"cover_s":4.5})"},
      {"one caption", R"({"text":{"all":"Swim"}})", R"({"text":{"all":"Swim","reels":"Reel words"}})"},
      {"a caption taken away", R"({"text":{"reels":null}})", R"({"text":{"reels":null}})"},
      {"a mark of its own", R"({"posted":{"reels":"R1"}})",
       R"({"posted":{"tiktok":"T2","x":"X1","reels":"R1"}})"},
      {"a mark taken back", R"({"posted":{"x":null}})", R"({"posted":{"x":null}})"},
  };
  // An edit that leaves the plan alone gives the stored plan as the starting point, and each
  // expected result is this plan with `want` merged in. In a merge patch null removes a key, which
  // is how the taken-away caption and mark are written.
  const Json before = edited(document(stored), {{"kept", true}})["post"];
  for (const auto& c : cases) {
    Json want = before;
    want.merge_patch(Json::parse(c.want));
    EXPECT_EQ(changed(c.patch), want) << c.change;
  }
  // A note that changed since the read is no longer the one the change takes back.
  Json noted = Json::parse(R"({"to":[],"posted":{"tiktok":"T1"}})");
  // The base holds "T1" and the new plan holds no note, so the change takes back "T1". The stored
  // note is "T2" by now, so it must stay.
  Json untouched =
      edited(document(stored), {{"post", Json::parse(R"({"to":[]})")}, {"postBase", noted}})["post"];
  EXPECT_EQ(untouched["posted"]["tiktok"], "T2");
  // A clip without a plan takes the change whole; without a base the plan is replaced.
  EXPECT_EQ(edited(document(), {{"post", base}, {"postBase", Json::object()}})["post"]["posted"],
            Json({{"x", "X1"}}));
  // Without a base nothing tells a stale value from a removed one, so the stored "T2" is lost
  // along with the rest of the old plan.
  EXPECT_EQ(edited(document(stored), {{"post", base}})["post"]["posted"], Json({{"x", "X1"}}));
}

// Values are rounded and clamped first, then compared with the defaults: voice 99.5 becomes 100,
// the default, so nothing differs and the key goes. Voice 300 is held to 150 and music -4 to 0.
// Parts come out once each in playing order, and a list with no known part means all three.
TEST(ClipEdit, MusicSettingsAreHeldToTheirRules) {
  struct Case {
    Json music;
    Json want;  // null: the clip has no music key
  } cases[] = {
      {Json::object(), nullptr},
      {{{"voice", 80}},
       Json::parse(
           R"({"track":null,"parts":["opening","middle","ending"],"voice":80,"music":35,"duck":true})")},
      {{{"voice", 99.5}}, nullptr},
      {{{"track", "tovu/../x.mp3"}}, nullptr},
      {{{"track", "tovu/a.mp3"},
        {"parts", {"ending", "opening", "ending"}},
        {"voice", 300},
        {"music", -4},
        {"duck", false}},
       Json::parse(
           R"({"track":"tovu/a.mp3","parts":["opening","ending"],"voice":150,"music":0,"duck":false})")},
      {{{"track", "mine/b.wav"}, {"parts", {"chorus"}}, {"music", 40.5}},
       Json::parse(
           R"({"track":"mine/b.wav","parts":["opening","middle","ending"],"voice":100,"music":41,"duck":true})")},
      {"loud", nullptr},
  };
  for (const auto& c : cases) {
    // Starts from a clip that already has a track, so a null result shows that the old settings
    // were removed and not merely left unwritten.
    Json clip = edited(document(R"(,"music":{"track":"tovu/old.mp3"})"), {{"music", c.music}});
    EXPECT_EQ(clip.value("music", Json()), c.want) << c.music;
  }
}

TEST(ClipEdit, BrollFlagsGoToTheEntriesByPosition) {
  // One flag for three entries: the first entry takes it and the two without a flag keep their
  // value.
  Json clip = edited(document(R"(,"broll":[{"use":false},{"use":false},{"use":false}])"),
                     {{"brollUse", {true}}});
  EXPECT_EQ(clip["broll"], Json::parse(R"([{"use":true},{"use":false},{"use":false}])"));
  EXPECT_EQ(clip["edited_at"], "NOW");
  // With no b-roll entries there is nothing for the flag to change, so the clip is not marked as
  // edited.
  EXPECT_FALSE(edited(document(), {{"brollUse", {true}}}).contains("edited_at"));
}

TEST(ClipEdit, CutWordsAreRoundedSortedAndMergedAndTheFoundRecordIsWrittenOnce) {
  // [7,7] is empty and [-1,2] starts below zero, so both are dropped whole; clamping the latter
  // would have given a range from 0. [1,2] and [1.999,3] then join into [1,3], and [5,6] stays
  // apart.
  Json clip =
      edited(document(), {{"cutWords", Json::parse("[[5,6],[1,2],[1.999,3],[7,7],[-1,2]]")}});
  EXPECT_EQ(clip["cut_words"], Json::parse("[[1.0,3.0],[5.0,6.0]]"));
  EXPECT_EQ(clip["found"], Json::parse(R"({"start_s":100,"end_s":130,"title":"Found title"})"));
  // An empty list removes the key instead of storing an empty array.
  EXPECT_FALSE(edited(document(R"(,"cut_words":[[1,2]])"), {{"cutWords", Json::array()}})
                   .contains("cut_words"));
  // Feeds the edited clip, which already carries `found`, through a second edit. The new title
  // must not reach that record, since a reset goes back to it.
  Json again =
      edited(Json{{"file_hash", "ab"}, {"clips", Json::array({clip})}}, {{"title", "Another"}});
  EXPECT_EQ(again["found"]["title"], "Found title");
}

TEST(ClipEdit, TitlesAreTidiedAndCut) {
  EXPECT_EQ(edited(document(), {{"title", "  one   two\nthree  "}})["title"], "one two three");
  // A title of nothing but spaces counts as none. Indexing a missing key also yields null here, so
  // this holds whether the key is null or absent.
  EXPECT_EQ(edited(document(), {{"title", "   "}})["title"], nullptr);
  EXPECT_EQ(edited(document(), {{"title", std::string(130, 'a')}})["title"], std::string(120, 'a'));
}

// These clips have no `found` record, so the twenty seconds are measured from the stored bounds:
// 100 - 20 = 80 and 130 + 20 = 150. When one bound is sent, that bound gives way to keep three
// seconds (129 becomes 127, 101 becomes 103); when both are sent, the end moves (120-121 becomes
// 120-123). Joins at 90 and 140 are tighter than 80 and 150, so they win.
TEST(ClipEdit, BoundsStayWithinTwentySecondsOfTheFoundClipAndTheJoinsAndLastThreeSeconds) {
  struct Case {
    const char* file_extra;
    Json edit;
    double start, end;
  } cases[] = {
      {"", {{"startS", 50}}, 80, 130},
      {"", {{"endS", 200}}, 100, 150},
      {"", {{"startS", 129}}, 127, 130},
      {"", {{"endS", 101}}, 100, 103},
      {"", {{"startS", 120}, {"endS", 121}}, 120, 123},
      {R"(,"joins":[90,140])", {{"startS", 0}, {"endS", 400}}, 90, 140},
  };
  for (const auto& c : cases) {
    Json clip = edited(document("", c.file_extra), c.edit);
    EXPECT_EQ(clip["start_s"], c.start) << c.edit;
    EXPECT_EQ(clip["end_s"], c.end) << c.edit;
  }
  // Joins around a clip found at 70-90 s keep it within 60-110 s.
  Json doc =
      Json::parse(R"({"file_hash":"ab","joins":[60,120],"clips":[{"start_s":70,"end_s":90}]})");
  // Each side takes the tighter limit: the join at 60 beats 70 - 20 = 50, while 90 + 20 = 110
  // comes before the join at 120.
  Json clip = edited(doc, {{"startS", 0}, {"endS", 500}}, 70, 90);
  EXPECT_EQ(clip["start_s"], 60);
  EXPECT_EQ(clip["end_s"], 110);
}

TEST(ClipEdit, AMovedClipRebuildsWhatWasSaidAndDropsTranslations) {
  // Word times are seconds in the video, not in the clip. For 9.4-12.4 the first and last words
  // fall outside, "'s" attaches to the word before it without a space, and the padding around
  // "world" is trimmed.
  const std::string words =
      R"(,"translations":{"fr":"x"},"said":"old","words":[[8.0,8.5,"before"],[10.0,10.4,"Hello"],[10.4,10.8,"'s"],[10.8,11.2,"  world  "],[12.5,13,"after"]])";
  Json doc =
      Json::parse(R"({"file_hash":"ab","clips":[{"start_s":10,"end_s":13.2)" + words + "}]}");
  Json moved = edited(doc, {{"startS", 9.4}, {"endS", 12.4}}, 10, 13.2);
  EXPECT_EQ(moved["said"], "Hello's world");
  EXPECT_FALSE(moved.contains("translations"));
  // 10.004 rounds to 10.0, the stored start, so the clip has not moved and neither its text nor
  // its translations may be touched.
  Json still = edited(doc, {{"startS", 10.004}}, 10, 13.2);
  EXPECT_EQ(still["said"], "old");
  EXPECT_TRUE(still.contains("translations"));
  EXPECT_EQ(still["start_s"], 10);
}

TEST(ClipEdit, ATitleEditRoundsTheBoundsAndStretchesAShortClip) {
  Json doc =
      Json::parse(R"({"file_hash":"ab","clips":[{"start_s":10.123,"end_s":20,"translations":1}]})");
  // Rounding 10.123 to 10.12 is not a move, so the translations stay.
  Json clip = edited(doc, {{"title", "x"}}, 10.123, 20);
  EXPECT_EQ(clip["start_s"], 10.12);
  EXPECT_TRUE(clip.contains("translations"));
  doc = Json::parse(R"({"file_hash":"ab","clips":[{"start_s":10,"end_s":11,"translations":1}]})");
  // The three-second minimum applies even when no bound is sent: 10-11 becomes 10-13. That is a
  // real move, so the translations go.
  clip = edited(doc, {{"title", "x"}}, 10, 11);
  EXPECT_EQ(clip["end_s"], 13);
  EXPECT_FALSE(clip.contains("translations"));
}

TEST(ClipEdit, AResetReturnsTitleAndCutWordsToTheFoundClipButTakesAGivenEnd) {
  Json doc =
      document(R"(,"found":{"start_s":100,"end_s":130,"title":"Old"},"cut_words":[[101,102]])");
  doc["clips"][0]["start_s"] = 105;
  // The clip is looked up at its moved start, 105. The start was not sent and returns to the found
  // 100; the end was sent, so 125 wins over the found 130.
  Json clip = edited(doc, {{"reset", true}, {"endS", 125}}, 105, 130);
  EXPECT_EQ(clip["title"], "Old");
  EXPECT_FALSE(clip.contains("cut_words"));
  EXPECT_EQ(clip["start_s"], 100);
  EXPECT_EQ(clip["end_s"], 125);
}

TEST(ClipEdit, AClipThatIsGoneIsReportedAndNothingChanges) {
  Json doc = document();
  Json before = doc;
  try {
    // A hundredth of a second off is already a different clip. The lookup has to fail before
    // anything is written, or the comparison with `before` would catch a half-made edit.
    apply_clip_edit(doc, 100.01, 130, edit_of({{"kept", true}}), "NOW");
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(),
                 "That clip isn't in the list any more. Find clips again, or reopen this video.");
  }
  EXPECT_EQ(doc, before);
}

TEST_F(ClipsTest, EditClipAnswersTheViewAndTheDispatcherRefusesUnreadableEdits) {
  put_clips(R"({"file_hash":"abc123","clips":[{"start_s":100,"end_s":130}]})");
  // The stored file uses names such as `start_s`, the view `startS`. This first edit also creates
  // the found record, which keeps 100 while the clip moves to 90.
  Json view = ok("edit_clip", {{"fileHash", kHash},
                               {"startS", 100},
                               {"endS", 130},
                               {"edit", {{"startS", 90}, {"title", "New"}}}});
  EXPECT_EQ(view["clips"][0]["startS"], 90.0);
  EXPECT_EQ(view["clips"][0]["found"]["startS"], 100.0);
  // Each value has the wrong shape for its key: three numbers in a cut, text for a flag, a number
  // for a flag. These calls name the start as 90, where the first edit left the clip.
  for (Json bad : {Json{{"cutWords", {{1, 2, 3}}}}, Json{{"kept", "yes"}}, Json{{"reset", 1}}}) {
    std::string error = this->error(
        "edit_clip", {{"fileHash", kHash}, {"startS", 90}, {"endS", 130}, {"edit", bad}});
    EXPECT_NE(error.find("edit_clip"), std::string::npos) << error;
  }
  // Null stands for a key left out, but for `reset`, which must say what it means.
  EXPECT_EQ(error("edit_clip", {{"fileHash", kHash},
                                {"startS", 90},
                                {"endS", 130},
                                {"edit", {{"title", "Newer"}, {"reset", nullptr}}}}),
            "The command \u201Cedit_clip\u201D can't use the value of \u201Cedit\u201D: it must be "
            "a clip edit whose \u201Creset\u201D is true or false.");
  // The refused edit also carried a usable title; it must not be applied in part.
  EXPECT_EQ(stored_json()["clips"][0]["title"], "New");
  ok("edit_clip", {{"fileHash", kHash},
                   {"startS", 90},
                   {"endS", 130},
                   {"edit", {{"title", "Newer"}, {"kept", nullptr}}}});
  EXPECT_EQ(stored_json()["clips"][0]["title"], "Newer");
}

}  // namespace
}  // namespace tovu
