// Every pair of one project's operations started at once, in one process and in two: both are
// answered (done, or one sentence) within a bound, whatever locks each takes. Each operation
// with those after it is a test of its own, so that none runs long on a busy machine.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <latch>
#include <thread>
#include <tuple>

#include "app/commands.hpp"
#include "command/command.hpp"
#include "lib/child_process.hpp"
#include "support/db_fixture.hpp"
#include "support/engine_fixture.hpp"
#include "support/video_fixtures.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBound = 60s;

// What one operation is called with, once the project has a run and a still.
struct Ids {
  std::string hash;
  int64_t run = 0;
  int64_t still = 0;
};

// An operation is one or more commands called in turn.
using Calls = std::vector<std::pair<std::string, Json>>;

struct Operation {
  const char* name;
  Calls (*calls)(const Ids&, const std::string& video, int side);
};

const Operation kOperations[] = {
    {"highlight",
     [](const Ids&, const std::string& video, int) -> Calls {
       return {{"run_pipeline", {{"paths", Json::array({video})},
                                 {"duration", "60s"},
                                 {"preset", "action"},
                                 {"stills", 1},
                                 {"useApi", false},
                                 {"fast", true}}}};
     }},
    {"save clips",
     [](const Ids& ids, const std::string& video, int) -> Calls {
       return {{"save_clips", {{"paths", Json::array({video})},
                               {"ranks", Json::array({1})},
                               {"fileHash", ids.hash}}}};
     }},
    {"recut",
     [](const Ids& ids, const std::string&, int) -> Calls {
       return {{"recut", {{"runId", ids.run}}}};
     }},
    {"swap a still",
     [](const Ids& ids, const std::string&, int) -> Calls {
       return {{"restill", {{"stillId", ids.still}}}};
     }},
    {"drop and keep a still",
     [](const Ids& ids, const std::string&, int) -> Calls {
       return {{"remove_still", {{"id", ids.still}}}, {"restore_still", {{"id", ids.still}}}};
     }},
    {"rename the project",
     [](const Ids& ids, const std::string&, int side) -> Calls {
       return {{"rename_project",
                {{"fileHash", ids.hash}, {"name", side == 0 ? "Beach" : "Hill"}}}};
     }},
    {"rename a cut",
     [](const Ids& ids, const std::string&, int side) -> Calls {
       return {{"rename_cut", {{"fileHash", ids.hash},
                               {"name", side == 0 ? "Sea" : "Lake"},
                               {"runId", ids.run}}}};
     }},
    {"delete",
     [](const Ids& ids, const std::string&, int) -> Calls {
       return {{"delete_project", {{"fileHash", ids.hash}, {"trashMade", false}}}};
     }},
};

// How one side ended.
struct Outcome {
  bool answered = false;
  std::string what;  // the failing call and its sentence, when one failed
};

// A sentence of the system's own: one line, not empty, no library's text.
bool one_sentence(const std::string& s) {
  return !s.empty() && s.find('\n') == std::string::npos && s.find("what()") == std::string::npos &&
         s.find("sqlite") == std::string::npos && s.find("std::") == std::string::npos;
}

class ProjectPairs : public testing::EngineTest,
                     public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(fs::path(TOVU_STANDIN_DIR) / "bin" / "tovu")) return;
    videos_ = new testing::TempDir();
    testing::make_media(video(), {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=2",
                                  "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
  }
  static void TearDownTestSuite() {
    delete videos_;
    videos_ = nullptr;
  }
  static std::string video() { return (videos_->path() / "talk.mp4").string(); }

  void SetUp() override {
    EngineTest::SetUp();
    if (videos_ == nullptr) GTEST_SKIP() << "the stand-in engine is not built";
    fs::remove(engine());
    env_.set("UV_PROJECT_ENVIRONMENT", TOVU_STANDIN_DIR);
    env_.set("TOVU_STANDIN_SCORER", "hash");
    env_.set("TOVU_STANDIN_WORDS", "none");
    register_all_commands(app_.dispatcher);
  }

  Answer call(const std::string& name, const Json& args) {
    CallContext context{app_, sink_, nullptr, name};
    return run_command(*app_.dispatcher.find(name), context, args);
  }

  // A project with one run and one still, kept aside so that every pair starts from it.
  Ids make_project() {
    Answer a = call("run_pipeline", kOperations[0].calls({}, video(), 0)[0].second);
    EXPECT_TRUE(a.ok) << a.error;
    testing::TestDb data(work());
    Ids ids;
    ids.hash = data.text("SELECT file_hash FROM runs ORDER BY id DESC LIMIT 1").value_or("");
    ids.run = data.integer("SELECT id FROM runs ORDER BY id DESC LIMIT 1").value_or(0);
    ids.still = data.integer("SELECT id FROM stills ORDER BY id LIMIT 1").value_or(0);
    return ids;
  }
  std::vector<fs::path> kept() const { return {work(), out(), home()}; }
  void keep() {
    fs::create_directories(root() / "kept");
    for (const fs::path& p : kept())
      if (fs::exists(p))
        fs::copy(p, root() / "kept" / p.filename(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void bring_back() {
    for (const fs::path& p : kept()) {
      fs::remove_all(p);
      if (fs::exists(root() / "kept" / p.filename()))
        fs::copy(root() / "kept" / p.filename(), p,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
  }

  // The calls in this process, on the thread this runs on.
  Outcome here(const Calls& calls) {
    for (const auto& [name, args] : calls) {
      Answer a = call(name, args);
      if (!a.ok) {
        if (!one_sentence(a.error)) return {false, name + " answered: " + a.error};
        return {true, name + ": " + a.error};
      }
    }
    return {true, ""};
  }
  // The calls in another process, each bounded.
  static Outcome elsewhere(const Calls& calls) {
    for (const auto& [name, args] : calls) {
      ChildSpec spec;
      spec.argv = {TOVU_DESKTOP_EXE, "call", name, args.dump()};
      spec.own_process_group = true;
      Completed r = run_to_end(spec, kBound);
      if (r.timed_out) return {false, name + " in another process hung"};
      if (r.status.code != 0) {
        std::string sentence = r.err;
        while (!sentence.empty() && sentence.back() == '\n') sentence.pop_back();
        if (!one_sentence(sentence))
          return {false, name + " in another process answered: " + r.err};
        return {true, name + ": " + sentence};
      }
    }
    return {true, ""};
  }

  // The operation `first` paired with itself and with each one after it.
  void pairs_with(size_t first, bool two_processes);

  static testing::TempDir* videos_;
};
testing::TempDir* ProjectPairs::videos_ = nullptr;

// A side that is not answered within the bound cannot be let go: the test says which pair
// hung and ends the test program rather than wait for ever.
void give_up(const std::string& which) {
  ADD_FAILURE() << which << " was not answered within " << kBound.count() << " s";
  std::fprintf(stderr, "%s was not answered: ending the test program\n", which.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void ProjectPairs::pairs_with(size_t i, bool two_processes) {
  const Ids ids = make_project();
  ASSERT_FALSE(ids.hash.empty());
  ASSERT_NE(ids.run, 0);
  ASSERT_NE(ids.still, 0);
  keep();
  const size_t n = std::size(kOperations);
  for (size_t j = i; j < n; ++j) {
    const std::string pair = std::string(kOperations[i].name) + " with " +
                             kOperations[j].name +
                             (two_processes ? " (in another process)" : " (in one process)");
    SCOPED_TRACE(pair);
    bring_back();
    const Calls first = kOperations[i].calls(ids, video(), 0);
    const Calls second = kOperations[j].calls(ids, video(), 1);
    std::latch go(2);
    auto a = std::async(std::launch::async, [&] {
      go.arrive_and_wait();
      return here(first);
    });
    auto b = std::async(std::launch::async, [&] {
      go.arrive_and_wait();
      return two_processes ? elsewhere(second) : here(second);
    });
    const auto until = std::chrono::steady_clock::now() + kBound;
    if (a.wait_until(until) != std::future_status::ready)
      give_up(std::string(kOperations[i].name) + " of " + pair);
    if (b.wait_until(until + kBound) != std::future_status::ready)
      give_up(std::string(kOperations[j].name) + " of " + pair);
    for (const Outcome& o : {a.get(), b.get()}) EXPECT_TRUE(o.answered) << o.what;
  }
}

// In two processes, the second of each pair is called through the command-line form, as
// another window's would.
TEST_P(ProjectPairs, EachPairOfOperationsIsAnswered) {
  const auto [first, two_processes] = GetParam();
  pairs_with(first, two_processes);
}

INSTANTIATE_TEST_SUITE_P(EachOperation, ProjectPairs,
                         ::testing::Combine(::testing::Range(0, int(std::size(kOperations))),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           std::string name;
                           for (char c : std::string(kOperations[std::get<0>(info.param)].name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + (std::get<1>(info.param) ? "_in_two_processes"
                                                                  : "_in_one_process");
                         });

}  // namespace
}  // namespace tovu
