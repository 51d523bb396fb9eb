// Direct replies (hook-lines, broll-ideas, broll-looks), fetch, share and the mcp server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "engine_test.hpp"
#include "lib/child_process.hpp"
#include "lib/digest.hpp"

namespace tovu::standin::testing {
namespace {

// Runs engine commands as child processes and checks the JSON they print, the files they leave and
// their exit status. The fetch tests that need a working link serve a small video from a thread in
// this process, and the engine downloads it over loopback. Environment variables steer the reply
// commands, and the mcp test borrows this process's standard input for its child. The server
// object has to outlive each engine run that uses its port.
class Replies : public EngineTest {
 protected:
  // A short video as a web server offers it: the whole file in one pass, its index first, as a
  // web download needs it.
  std::string offered_trip() {
    // Copying the streams only rewrites the container, so nothing is encoded again and the length
    // stays that of the fixture.
    const fs::path faststart = root() / "trip.mp4";
    EXPECT_EQ(
        tovu::testing::run_process({"ffmpeg", "-v", "error", "-i", fixture("short.mp4").string(),
                                    "-c", "copy", "-movflags", "+faststart", faststart.string()})
            .status,
        0);
    return tovu::testing::read_file(faststart);
  }
};

// A small web server on 127.0.0.1 that answers every request with one file (no ranges).
class FileServer {
 public:
  // Binds to loopback with port 0, since the address starts zeroed, so the system picks a free
  // port and tests do not collide over a fixed one. The thread starts last because serve() needs
  // the listening socket.
  explicit FileServer(std::string body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    // Reads the address back after binding: the port the system picked is known only now, and
    // arrives in network byte order.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the socket down wakes the thread blocked in accept, which then fails and ends
  // serve(). The join has to come before the members go away, as destroying a std::thread that is
  // still joinable terminates the program.
  ~FileServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  // Runs on thread_ and handles one client at a time until accept fails, which is how the
  // destructor stops it.
  void serve() {
    while (true) {
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      // One read is enough here: the request is not looked at, so whatever path or query is asked
      // for, the reply is the same file.
      char request[4096];
      ssize_t got = ::recv(client, request, sizeof request, 0);
      (void)got;
      std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                          std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      size_t sent = 0;
      // A send may take only part of the data, so the loop goes on from the bytes already taken. A
      // client that hangs up early ends this reply but not the server.
      while (sent < reply.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error return; without it SIGPIPE could
        // end the whole test process.
        ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(client);
    }
  }
  std::string body_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(Replies, LinesAndShotsOrTheExactRefusals) {
  fs::path talk = fixture("talk.mp4");
  struct Case {
    const char* command;
    const char* key;
    const char* words;
    const char* list;
    size_t size;
    // The expected reason for an empty list. A nullptr becomes JSON null, which also stands for a
    // reply with no detail at all.
    Json detail;
  };
  const Case cases[] = {{"hook-lines", nullptr, nullptr, "lines", 0, "no AI key"},
                        {"hook-lines", "sk-test", "none", "lines", 0, "no words in this clip"},
                        {"hook-lines", "sk-test", nullptr, "lines", 3, nullptr},
                        {"broll-ideas", nullptr, nullptr, "shots", 0, "no AI key"},
                        {"broll-ideas", "sk-test", "none", "shots", 0, "no words in this clip"},
                        {"broll-ideas", "sk-test", nullptr, "shots", 4, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.key ? " key" : "") + (c.words ? " no words" : ""));
    // Both variables are set or unset in each round, so nothing from the case before leaks into
    // this one.
    c.key ? env_.set("ANTHROPIC_API_KEY", c.key) : env_.unset("ANTHROPIC_API_KEY");
    c.words ? env_.set("TOVU_STANDIN_WORDS", c.words) : env_.unset("TOVU_STANDIN_WORDS");
    EngineRun run = run_engine({c.command, talk.string(), "--start", "4", "--end", "9"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);  // one line; logs on stderr
    Json reply = Json::parse(run.out);
    EXPECT_EQ(reply[c.list].size(), c.size);
    // A missing detail reads as null through the default value, so the successful cases pass
    // whether the key is absent or null.
    EXPECT_EQ(reply.value("detail", Json()), c.detail);
  }
  // The last case left the key set and the words variable unset, so this run gets real shots to
  // look at.
  EngineRun shots = run_engine({"broll-ideas", talk.string(), "--start", "4", "--end", "9"});
  const Json ideas = Json::parse(shots.out);
  ASSERT_FALSE(ideas["shots"].empty());
  for (const auto& shot : ideas["shots"]) {
    // Shot times count from the start of the video, not of the clip: with a clip from 4 to 9, a
    // shot must begin at 4 or later and end by 9.
    EXPECT_GE(shot["at_s"].get<double>(), 4.0);
    EXPECT_LE(shot["end_s"].get<double>(), 9.0);
    EXPECT_TRUE(shot["what"].is_string());
    EXPECT_TRUE(shot["words"].is_string());
    EXPECT_EQ(shot["use"], true);
  }
}

TEST_F(Replies, LooksGivePicturesForUsedShotsOnly) {
  std::string hash = "0123456789abcdef0123456789abcdef";
  // Each shot is passed as a use flag, a number and a text, joined by double colons. The middle
  // shot has flag 0, so it keeps its place in the reply but gets a null image.
  EngineRun run = run_engine({"broll-looks", "--hash=" + hash, "--shape=9:16",
                              "--shot=1::2.50::a dog on a beach", "--shot=0::4.00::the sea",
                              "--shot=1::1.00::city lights"});
  ASSERT_EQ(run.status, 0) << run.err;
  Json looks = Json::parse(run.out)["looks"];
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_EQ(looks[1]["image"], nullptr);
  for (size_t i : {0u, 2u}) {
    fs::path image = looks[i]["image"].get<std::string>();
    EXPECT_EQ(image.parent_path(), work() / "media" / hash / "broll");
    EXPECT_TRUE(fs::exists(image));
    EXPECT_EQ(looks[i]["error"], nullptr);
  }
  // Two used shots in one run must not share a picture file, or one would replace the other.
  EXPECT_NE(looks[0]["image"], looks[2]["image"]);
}

TEST_F(Replies, FetchReachesOnlyThisComputer) {
  EngineRun run = run_engine({"fetch", "https://example.com/trip.mp4", "--update"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.progress.front(),
            (Json{{"stage", "tool"}, {"message", "updating the link reader"}}));
  EXPECT_EQ(run.progress.back()["message"], "Tovu couldn't reach that site.");
  // Nothing listens on this port: a local link is tried and fails the same way.
  EngineRun local = run_engine({"fetch", "http://127.0.0.1:9/trip.mp4"});
  EXPECT_EQ(local.status, 1);
  // The name comes from the last part of the path without its extension, and it is reported even
  // though the download then fails.
  EXPECT_EQ(local.last("fetch")["message"], "trip");
  // A failed fetch must not leave an empty folder behind.
  EXPECT_FALSE(fs::exists(out() / "From links"));
}

TEST_F(Replies, FetchDownloadsALocalLinkIntoFromLinks) {
  FileServer server(offered_trip());
  // The query is there to show that it stays out of the name, which is still trip, while it does
  // count in the digest below.
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/videos/trip.mp4?x=1";
  EngineRun run = run_engine({"fetch", url});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.progress.front(), (Json{{"stage", "tool"}}));
  EXPECT_EQ(run.last("fetch")["message"], "trip");
  Blake2b16 digest;
  digest.update(url);
  // The bracketed part is the first 11 hex digits of the digest of the whole URL, so links that
  // end in the same file name still get different files.
  fs::path expected =
      out() / "From links" / ("trip [" + digest.hex_digest().substr(0, 11) + "].mp4");
  EXPECT_EQ(run.last("done")["path"], expected.string());
  // ffprobe prints just the duration in seconds, which atof can read; a failed probe would give 0
  // and miss the expected 6.
  auto probe = tovu::testing::run_process({"ffprobe", "-v", "error", "-show_entries",
                                           "format=duration", "-of", "csv=p=0", expected.string()});
  EXPECT_NEAR(std::atof(probe.out.c_str()), 6.0, 0.1);
}

// A link fetched again leaves what is under the earlier download's name alone (it may be the
// source of a project, or a file of the user's): the new download takes the next free name.
TEST_F(Replies, FetchAgainLeavesTheFileUnderItsNameAlone) {
  FileServer server(offered_trip());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/trip.mp4";
  Blake2b16 digest;
  digest.update(url);
  const std::string stem = "trip [" + digest.hex_digest().substr(0, 11) + "]";
  const fs::path links = out() / "From links";
  EngineRun first = run_engine({"fetch", url});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.last("done")["path"], (links / (stem + ".mp4")).string());
  // The empty string means the first download is left in place; the second round puts other
  // content under the same name. Either way the file must come through unchanged.
  for (const std::string& there : {std::string(), std::string("the user's own video")}) {
    if (!there.empty()) tovu::testing::write_file(links / (stem + ".mp4"), there);
    const std::string before = tovu::testing::read_file(links / (stem + ".mp4"));
    EngineRun again = run_engine({"fetch", url});
    ASSERT_EQ(again.status, 0) << again.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of a whole video.
    EXPECT_TRUE(tovu::testing::read_file(links / (stem + ".mp4")) == before)
        << "the file under the name was written over";
    const fs::path fresh = again.last("done")["path"].get<std::string>();
    EXPECT_EQ(fresh.parent_path(), links);
    EXPECT_NE(fresh.filename(), stem + ".mp4");
    EXPECT_GT(fs::file_size(fresh), 0u);
  }
  // Each round takes one more name: the first finds the plain name used and takes (2), the second
  // finds both used and takes (3).
  EXPECT_TRUE(fs::exists(links / (stem + " (2).mp4")));
  EXPECT_TRUE(fs::exists(links / (stem + " (3).mp4")));
}

// A video whose sound runs on past its picture is fetched whole: it is as long as its picture.
TEST_F(Replies, FetchTakesAVideoWhoseSoundRunsOn) {
  // Two seconds of picture with five seconds of sound: a length check against the container's
  // duration would expect more picture than there is.
  fs::path offered = root() / "song and picture.mp4";
  auto made = tovu::testing::run_process(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
       "testsrc2=s=160x120:r=25:d=2", "-f", "lavfi", "-i", "sine=d=5", "-c:v", "libx264",
       "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart", offered.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  FileServer server(tovu::testing::read_file(offered));
  EngineRun run =
      run_engine({"fetch", "http://127.0.0.1:" + std::to_string(server.port()) + "/song.mp4"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(run.last("done")["path"].get<std::string>()));
}

TEST_F(Replies, ShareSaysShareAndDone) {
  EngineRun run = run_engine({"share"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stages(), (std::vector<std::string>{"share", "done"}));
}

TEST_F(Replies, McpAnswersOverStdio) {
  // mcp reads stdin: feed it through a file.
  fs::path input = root() / "requests.jsonl";
  tovu::testing::write_file(input,
                            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{"
                            "\"protocolVersion\":\"2024-11-05\"}}\n"
                            "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n"
                            "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\"}\n");
  // The child inherits our stdin, pointed at the file for the while.
  int saved = ::dup(0);
  // Once this file sits on descriptor 0 the child reads the requests from it, and its end tells
  // the server that no more will come. The saved copy puts the test's own input back afterwards.
  int file = ::open(input.c_str(), O_RDONLY);
  ::dup2(file, 0);
  ::close(file);
  ChildSpec spec;
  spec.argv = {TOVU_STANDIN_EXE, "mcp"};
  spec.stdin_mode = StdinMode::Inherit;
  Completed result = run_to_end(spec);
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(result.status.code, 0);
  std::istringstream lines(result.out);
  std::vector<Json> replies;
  for (std::string line; std::getline(lines, line);) replies.push_back(Json::parse(line));
  // Four messages go in but three replies come out: the notification has no id, and JSON-RPC does
  // not answer those.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["result"]["serverInfo"]["name"], "tovu");
  EXPECT_EQ(replies[1]["result"]["tools"], Json::array());
  // This is JSON-RPC's code for a method that was not found; tools/call gets it, in keeping with
  // the empty tool list.
  EXPECT_EQ(replies[2]["error"]["code"], -32601);
  // Serving mcp must not create the database.
  EXPECT_FALSE(fs::exists(work() / "tovu.db"));
}

}  // namespace
}  // namespace tovu::standin::testing
