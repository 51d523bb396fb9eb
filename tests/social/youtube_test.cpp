/*
 * Posts made-up clips through post_to_youtube to a mock server and checks the requests that
 * arrive, the progress events and the final JSON or sentence. An upload has two steps: an opening
 * request answered with a Location, then pieces sent to that address, where 308 asks for more and
 * a 200 or 201 ends it. TOVU_YOUTUBE_UPLOAD_URL leads the code to the mock, so a test sets up its
 * answers with serve_youtube or serve_pieces before it calls post. SetUp stores a valid sign-in,
 * which a 401 during an upload removes again.
 */
#include "social/youtube.hpp"

#include <gtest/gtest.h>

#include <future>

#include "social/posting.hpp"
#include "social_fixture.hpp"

namespace tovu {
namespace {

using testing::json_answer;
using testing::kDayMs;
using testing::MockRequest;
using testing::MockResponse;

constexpr const char* kToken = "yt-secret-token";
// 8 MiB, the largest piece the uploader sends: a clip of kPiece + 100 bytes takes two requests,
// one of exactly kPiece bytes takes one.
constexpr uint64_t kPiece = 8'388'608;

class YouTube : public testing::SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    connect_youtube();
  }
  void connect_youtube() {
    // The expiry lies a day ahead, so the token still counts as valid throughout a test.
    put("youtube", {kToken, get_unix_time_ms() + kDayMs, std::nullopt, "chan", "Ann"});
  }
  void serve_youtube(testing::MockServer::Handler handler) {
    serve(std::move(handler));
    // Has to follow serve(), because the address comes from the server that call starts.
    env_.set("TOVU_YOUTUBE_UPLOAD_URL", server_->origin());
  }
  // A clip whose every byte tells its offset apart from its neighbours'.
  std::filesystem::path clip(size_t bytes, const std::string& name = "clip.mp4") {
    std::string content(bytes, '\0');
    // 251 does not divide the piece size (8388608 % 251 is 188), so a second piece that wrongly
    // began again at offset 0 would differ from its first byte on.
    for (size_t i = 0; i < bytes; ++i) content[i] = static_cast<char>(i % 251);
    auto path = out() / name;
    testing::write_file(path, content);
    return path;
  }
  // Gives success and failure as one string: the compact JSON of the result, or the text of the
  // CommandError. Tables of cases can then compare both kinds of ending in the same way. The path
  // replaces whatever args.path held.
  std::string post(const std::filesystem::path& path, YouTubePost args = {}) {
    args.path = path.string();
    try {
      return to_compact(write_json(post_to_youtube(app_, sink_, args)));
    } catch (const CommandError& e) {
      return e.what();
    }
  }
  // Opens the upload at /up and answers each piece with the next of `pieces`.
  void serve_pieces(std::vector<MockResponse> pieces) {
    // The lambda owns its copy of the answers and a counter that lives from request to request,
    // hence mutable. The origin is read when a request comes in, by which time server_ is set.
    serve_youtube([this, pieces, n = size_t(0)](const MockRequest& r) mutable {
      if (r.path() == "/upload/youtube/v3/videos") {
        return MockResponse{200, "", {{"Location", server_->origin() + "/up?upload_id=u1"}}, {}};
      }
      // A request beyond the scripted answers gets a 500, so an unexpected extra piece turns into
      // a failed upload.
      return n < pieces.size() ? pieces[n++] : MockResponse{500, "", {}, {}};
    });
  }
  std::vector<std::string> ranges() {
    std::vector<std::string> out;
    for (const auto& r : server_->requests_to("/up")) out.push_back(*r.header("content-range"));
    return out;
  }
  static MockResponse more(const std::string& range) {
    MockResponse answer{308, "", {}, {}};
    // An empty argument leaves the Range header out altogether, which the uploader takes to mean
    // that the whole piece arrived.
    if (!range.empty()) answer.headers = {{"Range", range}};
    return answer;
  }
  static MockResponse video(const std::string& body) { return json_answer(201, body); }
  static YouTubePost args(const std::string& title, const std::string& description = "",
                          bool is_private = false) {
    YouTubePost post;
    post.title = title;
    post.description = description;
    post.is_private = is_private;
    return post;
  }
};

TEST_F(YouTube, UploadsInPiecesWithProgressInOrder) {
  // The 308 confirms bytes 0 to 8388607, so the second request must start at 8388608 and carry the
  // last 100 bytes.
  serve_pieces({more("bytes=0-8388607"), video(R"({"id":"abc","status":{"privacyStatus":"public"}})")});
  const uint64_t size = kPiece + 100;
  auto path = clip(size);
  ::testing::internal::CaptureStderr();
  // Angle brackets go, each run of whitespace becomes one space and the ends are trimmed, so the
  // title arrives as "bBig/b day". The description keeps its brackets and its double space.
  std::string result = post(path, args("  <b>Big</b>\t\nday ", "<keep>  me"));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, R"({"url":"https://www.youtube.com/shorts/abc","note":null})");
  // The token belongs in the authorization header alone; a log line that contained it would expose
  // the account.
  EXPECT_EQ(log.find(kToken), std::string::npos);

  auto opened = server_->requests_to("/upload/youtube/v3/videos");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].target, "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status");
  EXPECT_EQ(opened[0].header("authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(opened[0].header("x-upload-content-length"), std::to_string(size));
  EXPECT_EQ(opened[0].header("x-upload-content-type"), "video/mp4");
  EXPECT_EQ(opened[0].header("content-type"), "application/json");
  // Both sides are parsed first, so the order of keys in the body doesn't matter.
  EXPECT_EQ(Json::parse(opened[0].body),
            Json::parse(R"({"snippet":{"title":"bBig/b day","description":"<keep>  me",)"
                        R"("categoryId":"22"},"status":{"privacyStatus":"public",)"
                        R"("selfDeclaredMadeForKids":false}})"));

  auto pieces = server_->requests_to("/up");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes 0-8388607/8388708",
                                                "bytes 8388608-8388707/8388708"}));
  std::string whole = pieces[0].body + pieces[1].body;
  EXPECT_EQ(whole, testing::read_file(path)) << "every byte once, in order";
  for (const auto& piece : pieces) {
    EXPECT_EQ(piece.header("authorization"), std::string("Bearer ") + kToken);
  }

  // Uploaded bytes count for 97% of the bar, and 1.0 comes only with "done". After the first piece
  // the fraction is 8388608 / 8388708 * 0.97, about 0.96999. Events are compared as text, so the
  // number is computed here as a double to give the same digits.
  std::vector<std::string> expected = {
      R"(tovu://posting {"platform":"shorts","stage":"uploading","fraction":0.0})",
      "tovu://posting " +
          to_compact(Json{{"platform", "shorts"},
                          {"stage", "uploading"},
                          {"fraction", double(kPiece) / double(size) * 0.97}}),
      R"(tovu://posting {"platform":"shorts","stage":"done","fraction":1.0})"};
  EXPECT_EQ(sink_->events(), expected);
}

TEST_F(YouTube, TheRangeSaysWhereTheNextPieceStartsAndMustMoveForward) {
  const std::string part_way = "YouTube's upload went wrong part way. Try again.";
  const std::string done = R"({"url":"https://www.youtube.com/shorts/v","note":null})";
  auto path = clip(kPiece + 8);
  // The clip has 8388616 bytes. "bytes=0-4194303" means that half the piece was kept, so the next
  // one starts at 4194304 and reaches the end; a plus sign before the number changes nothing. The
  // upload stops when an answer doesn't move the start forward (the second "bytes=0-0" gives 1
  // again) or claims bytes that were not sent yet (8388615 after a piece ending at 8388607). The
  // last case is the largest uint64_t, where adding one would wrap round to 0.
  struct Case {
    std::vector<MockResponse> pieces;
    std::string result;
    std::vector<std::string> ranges;
  } cases[] = {
      {{more(""), video(R"({"id":"v"})")},
       done,
       {"bytes 0-8388607/8388616", "bytes 8388608-8388615/8388616"}},
      {{more("bytes=0-4194303"), video(R"({"id":"v"})")},
       done,
       {"bytes 0-8388607/8388616", "bytes 4194304-8388615/8388616"}},
      {{more("bytes=0-+4194303"), video(R"({"id":"v"})")},
       done,
       {"bytes 0-8388607/8388616", "bytes 4194304-8388615/8388616"}},
      {{more("bytes=0-0"), more("bytes=0-0"), more("bytes=0-0")},
       part_way,
       {"bytes 0-8388607/8388616", "bytes 1-8388608/8388616"}},
      {{more("bytes=0-8388615")}, part_way, {"bytes 0-8388607/8388616"}},
      {{more("bytes=0-18446744073709551615")}, part_way, {"bytes 0-8388607/8388616"}},
  };
  for (const auto& c : cases) {
    serve_pieces(c.pieces);
    EXPECT_EQ(post(path), c.result);
    EXPECT_EQ(ranges(), c.ranges) << c.result;
  }

  // A clip that fills one piece exactly must not be followed by an empty second piece.
  serve_pieces({video(R"({"id":"v"})")});
  EXPECT_EQ(post(clip(kPiece, "exact.mp4")), done);
  EXPECT_EQ(ranges(), std::vector<std::string>{"bytes 0-8388607/8388608"}) << "one piece";
}

// Every answer here does move forward, so the check for progress alone would let a 2000-byte clip
// take 2000 requests. The uploader must give up by count as well, here after the fourth piece.
TEST_F(YouTube, AServiceThatTakesAByteAtATimeGetsABoundedNumberOfPieces) {
  serve_youtube([this](const MockRequest& r) {
    if (r.path() == "/upload/youtube/v3/videos") {
      return MockResponse{200, "", {{"Location", server_->origin() + "/up?upload_id=u1"}}, {}};
    }
    // "bytes 5-1999/2000" is answered with "bytes=0-5": one byte more than last time.
    std::string range = r.header("content-range").value_or("");
    // Skips the six characters of "bytes " and reads up to the dash. Answering with the start
    // offset itself as the last byte kept makes the next start one higher: 0, 1, 2, 3.
    std::string first = range.substr(6, range.find('-') - 6);
    return more("bytes=0-" + first);
  });
  EXPECT_EQ(post(clip(2000)), "YouTube's upload went wrong part way. Try again.");
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes 0-1999/2000", "bytes 1-1999/2000",
                                                "bytes 2-1999/2000", "bytes 3-1999/2000"}));
}

TEST_F(YouTube, TitlesAreCleanedAndCut) {
  // A title with nothing left after cleaning gives way to the fallback, which is cleaned too, and
  // "Clip" stands in when both come out empty. The third case shows that the ideographic space
  // U+3000 counts as whitespace.
  struct Case {
    std::string title, fallback, sent;
  } cases[] = {
      {"< >\t<<>>  ", "", "Clip"},
      {" <>", " A <b>fall</b>  back ", "A bfall/b back"},
      {"  Big   day\u3000out ", "ignored", "Big day out"},
  };
  for (const auto& c : cases) EXPECT_EQ(youtube_title(c.title, c.fallback), c.sent) << c.title;
  std::string long_title;
  // Each é takes two bytes in UTF-8, so the 100 characters kept are 200 bytes; a limit counted in
  // bytes would keep just 50 of them.
  for (int i = 0; i < 150; ++i) long_title += "é";
  std::string cut;
  for (int i = 0; i < 100; ++i) cut += "é";
  EXPECT_EQ(youtube_title(long_title, ""), cut) << "100 characters, none split";

  serve_pieces({video(R"({"id":"v"})")});
  std::string description;
  for (int i = 0; i < 6000; ++i) description += "ü";
  // The result of the post is not looked at, since the opening request already carries the cut
  // description.
  post(clip(10), args("t", description));
  auto opened = server_->requests_to("/upload/youtube/v3/videos");
  ASSERT_EQ(opened.size(), 1u);
  std::string sent = Json::parse(opened[0].body)["snippet"]["description"];
  EXPECT_EQ(sent, description.substr(0, 10000)) << "5000 characters of two bytes each";
}

TEST_F(YouTube, RefusalsSayWhyAndASignOutForgetsTheSignIn) {
  auto path = clip(10);
  const std::string signed_out = "YouTube signed Tovu out. Connect it again in Settings → Posting.";
  // Each case answers the opening request, or opens the upload and answers its piece.
  struct Case {
    std::optional<MockResponse> open;
    MockResponse piece;
    std::string sentence;
  } cases[] = {
      {json_answer(401, R"({"error":{"errors":[{"reason":"quotaExceeded"}]}})"), {}, signed_out},
      {json_answer(403, R"({"error":{"errors":[{"reason":"youtubeSignupRequired"}],"message":"m"}})"),
       {},
       "That Google account has no YouTube channel yet. Make one on YouTube, then post."},
      {json_answer(403, R"({"error":{"errors":[{"reason":"quotaExceeded"}]}})"),
       {},
       "Tovu's YouTube uploads for today are used up. Try again tomorrow."},
      {MockResponse{400, "<html>", {}, {}}, {}, "YouTube refused the upload (400)."},
      {MockResponse{302, "", {{"Location", "https://elsewhere.example/"}}, {}},
       {},
       "YouTube refused the upload (302)."},
      {MockResponse{200, "", {}, {}}, {}, "YouTube didn't start the upload. Try again."},
      {MockResponse{200, "", {{"Location", "file:///etc/passwd"}}, {}},
       {},
       "YouTube didn't start the upload. Try again."},
      {MockResponse{200, "", {{"Location", "https://elsewhere.example/up"}}, {}},
       {},
       "YouTube didn't start the upload. Try again."},
      {std::nullopt, MockResponse{204, "", {}, {}}, "YouTube refused the video (204)."},
      {std::nullopt, json_answer(403, R"({"error":{"message":"No."}})"), "YouTube refused the video: No."},
      {std::nullopt,
       json_answer(400, R"({"error":{"errors":[{"reason":"uploadLimitExceeded"}]}})"),
       "Your channel has reached YouTube's upload limit for today."},
      {std::nullopt, json_answer(401, "{}"), signed_out},
  };
  for (const auto& c : cases) {
    serve_youtube([&](const MockRequest& r) {
      if (r.path() != "/upload/youtube/v3/videos") return c.piece;
      // Without an `open` answer the opening succeeds, and the case is decided by its piece.
      if (c.open) return *c.open;
      return MockResponse{200, "", {{"Location", server_->origin() + "/up"}}, {}};
    });
    // The sink keeps the events of earlier cases, so the count shows that the last event belongs
    // to this one.
    size_t before = sink_->events().size();
    EXPECT_EQ(post(path), c.sentence);
    // Only a 401 may remove the stored sign-in; a quota, a missing channel or a refused video
    // leaves the account connected.
    EXPECT_EQ(stored("youtube").has_value(), c.sentence != signed_out) << c.sentence;
    auto events = sink_->events();
    ASSERT_GT(events.size(), before);
    EXPECT_EQ(events.back().find("\"done\""), std::string::npos) << c.sentence;
    // Restores what a 401 case removed, or the next case would stop at the sign-in check.
    connect_youtube();
  }
  for (const auto& r : server_->requests()) EXPECT_NE(r.path(), "/etc/passwd");

  env_.set("TOVU_YOUTUBE_UPLOAD_URL", testing::closed_origin());
  EXPECT_EQ(post(path), "YouTube couldn't be reached. Check the internet connection.");
}

// The piece's answer waits at the stand-in until the user has connected YouTube again.
TEST_F(YouTube, ASignOutOfTheOldTokenKeepsAnAccountConnectedDuringTheUpload) {
  using namespace std::chrono_literals;
  const PlatformSignIn again{"token-2", get_unix_time_ms() + kDayMs, std::nullopt, "chan2", "Bo"};
  // `arrived` tells the test that the piece was sent with the old token, and `go` releases its
  // 401. Storing the new sign-in between the two fixes the order without sleeping.
  std::promise<void> arrived, go;
  auto go_signal = go.get_future();
  serve_youtube([&](const MockRequest& r) {
    if (r.path() == "/upload/youtube/v3/videos") {
      return MockResponse{200, "", {{"Location", server_->origin() + "/up"}}, {}};
    }
    arrived.set_value();
    // The limit lets the handler answer even if the test stops early, when the destructor of
    // `result` still waits for the upload to end.
    go_signal.wait_for(10s);
    return json_answer(401, "{}");
  });
  auto path = clip(10);
  auto result = std::async(std::launch::async, [&] { return post(path); });
  ASSERT_EQ(arrived.get_future().wait_for(10s), std::future_status::ready);
  put("youtube", again);
  go.set_value();
  EXPECT_EQ(result.get(), "YouTube signed Tovu out. Connect it again in Settings → Posting.");
  // The 401 was about the old token, so token-2 must still be stored, although the post itself
  // reports the sign-out.
  EXPECT_EQ(stored("youtube"), sign_in_json(again));
}

TEST_F(YouTube, TheNoteSaysHowYouTubeTookIt) {
  auto path = clip(10);
  const std::string not_verified =
      "YouTube made it private: Tovu isn't verified by Google yet. Change it in YouTube Studio.";
  // The note compares the privacy asked for with the one in the answer; a status that is missing
  // or not a string gives no note. The id is percent-encoded as one path segment, so "a/../b"
  // can't change the path of the link. `note` is Json because it may be null.
  struct Case {
    bool is_private;
    std::string answer;
    Json url, note;
  } cases[] = {
      {true, R"({"id":"v","status":{"privacyStatus":"private"}})",
       "https://www.youtube.com/shorts/v", "Uploaded as private: only you can see it."},
      {false, R"({"id":"v","status":{"privacyStatus":"private"}})",
       "https://www.youtube.com/shorts/v", not_verified},
      {true, R"({"id":"v"})", "https://www.youtube.com/shorts/v", nullptr},
      {false, R"({"id":"v","status":{"privacyStatus":3}})", "https://www.youtube.com/shorts/v",
       nullptr},
      {false, R"({"id":"a/../b?c#d"})", "https://www.youtube.com/shorts/a%2F..%2Fb%3Fc%23d",
       nullptr},
      {false, R"({"id":""})", "",
       "YouTube took the video but didn't say where it is. Check YouTube Studio."},
      {false, "not json", "",
       "YouTube took the video but didn't say where it is. Check YouTube Studio."},
  };
  for (const auto& c : cases) {
    serve_pieces({MockResponse{200, c.answer, {}, {}}});
    std::string result = post(path, args("t", "", c.is_private));
    EXPECT_EQ(result, to_compact(Json{{"url", c.url}, {"note", c.note}})) << c.answer;
    // An answer without a usable id still ends as "done", because the video was accepted and only
    // its link is unknown.
    EXPECT_NE(sink_->events().back().find("\"done\""), std::string::npos) << c.answer;
    auto opened = server_->requests_to("/upload/youtube/v3/videos");
    EXPECT_EQ(Json::parse(opened.at(0).body)["status"]["privacyStatus"],
              c.is_private ? "private" : "public");
  }
}

TEST_F(YouTube, TheFileAndTheSignInAreCheckedFirst) {
  // The checks must all fail before the network is used, which the empty request list below
  // confirms.
  serve_youtube([](const MockRequest&) { return MockResponse{500, "", {}, {}}; });
  EXPECT_EQ(post(out() / "gone.mp4"), kClipGone);
  EXPECT_EQ(post(clip(0, "empty.mp4")), kClipEmpty);
  forget_platform_sign_in(app_, "youtube");
  EXPECT_EQ(post(clip(5)), "YouTube isn't connected. Connect it in Settings → Posting.");
  EXPECT_TRUE(server_->requests().empty());

  connect_youtube();
  Answer wrong = call("post_to_youtube", {{"path", clip(5).string()}, {"title", 5}});
  EXPECT_FALSE(wrong.ok);
  // The missing file is reported only after the arguments were read, so this error proves that the
  // nulls and the mark were accepted.
  Answer nulls = call("post_to_youtube", {{"path", (out() / "gone.mp4").string()},
                                          {"title", "t"},
                                          {"description", nullptr},
                                          {"private", nullptr},
                                          {"mark", {{"fileHash", "ab12"}, {"runId", 4}}}});
  EXPECT_EQ(nulls.error, kClipGone) << "null optional arguments count as left out";
}

}  // namespace
}  // namespace tovu
