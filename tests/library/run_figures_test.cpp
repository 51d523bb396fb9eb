// The figures of one run read straight from an engine database: what the last render held,
// whether the cut changed since, the lengths asked for, and the cut file's time.
#include "library/run_figures.hpp"

#include <filesystem>

#include "cuts/cut_rules.hpp"
#include "cuts/cuts_fixture.hpp"
#include "support/video_fixtures.hpp"

namespace tovu::testing {
namespace {

using library::check_needs_recut;
using library::count_rendered_cut;
using library::load_rendered_cut_ids;

// Calls the figure functions directly on a small database, with no command or JSON request in
// between. A helper lays down a run with fixed moment ids, another stores the signature of its
// last render, and the tests then change rows and check what the functions make of them. The recut
// tests keep one run and alter it step by step, so the order of their cases matters.
class RunFigures : public CutCommands {
 protected:
  // A run whose moments 12 and 15 the engine chose and 20 it did not.
  int64_t chosen_run(TestDb& data) {
    int64_t run = data.add_run();
    // The ids are fixed so that signatures can be written out as "12,15". The two chosen moments
    // last 2 s and 1 s.
    data.add_moment(run, 0, 2'000, {{"id", int64_t{12}}, {"auto_selected", 1}});
    data.add_moment(run, 5'000, 6'000, {{"id", int64_t{15}}, {"auto_selected", 1}});
    data.add_moment(run, 9'000, 9'500, {{"id", int64_t{20}}});
    return run;
  }
  // Text is bound as it is and anything else as NULL, because an empty signature and a missing one
  // mean different things to the recut check.
  void sign(TestDb& data, int64_t run, const SqlValue& signature) {
    sql::Statement st = data.db().prepare("UPDATE runs SET cut_signature = ?1 WHERE id = ?2");
    if (auto* text = std::get_if<std::string>(&signature))
      st.bind(1, *text);
    else
      st.bind_null(1);
    st.bind(2, run).step();
  }
};

TEST_F(RunFigures, RenderedSetAndRecutFollowTheStoredSignature) {
  // Two readings of the same column are compared. For the rendered set, spaces and the stray x are
  // skipped, so "12, x ,15" still yields 12 and 15, and an empty text falls back to the engine's
  // choice. The recut check compares the stored text itself with "12,15", so both of those rows
  // ask for a recut.
  struct Case {
    SqlValue signature;
    std::vector<int64_t> rendered;
    bool needs_recut;
  } cases[] = {
      {SqlValue(), {12, 15}, false},  // no signature: the engine's choice
      {std::string("12,15"), {12, 15}, false},
      {std::string("12, x ,15"), {12, 15}, true},  // compared as stored text
      {std::string(""), {12, 15}, true},           // empty: a signature for the check
      {std::string("12"), {12}, true},
  };
  TestDb& data = make_db();
  int64_t run = chosen_run(data);
  for (const auto& c : cases) {
    sign(data, run, c.signature);
    std::vector<int64_t> ids = load_rendered_cut_ids(data.db(), run);
    EXPECT_EQ(ids, c.rendered);
    EXPECT_EQ(check_needs_recut(data.open(), run), c.needs_recut);
  }
  auto was = count_rendered_cut(data.db(), {12, 15});
  EXPECT_EQ(was.clips, 2);
  EXPECT_DOUBLE_EQ(was.seconds, 3);
  EXPECT_EQ(count_rendered_cut(data.db(), {}).clips, 0);

  // An empty current cut matches an empty stored signature.
  data.exec("UPDATE segments SET user_kept = 0");
  sign(data, run, std::string(""));
  EXPECT_FALSE(check_needs_recut(data.open(), run));
}

TEST_F(RunFigures, TrimsJoinsAndHoldsMakeARecut) {
  TestDb& data = make_db();
  int64_t run = chosen_run(data);
  sign(data, run, std::string("12,15"));
  // The changes pile up on one run. A trim equal to the engine's 0 to 2000 ms changes nothing, and
  // one with only a start is ignored; 500 to 2000 ms is a real trim. After the trims are cleared,
  // a wish for fades asks for a recut until the render is recorded as having faded too.
  struct Case {
    std::string change;
    bool needs_recut;
  } cases[] = {
      {"UPDATE segments SET user_start_ms = 0, user_end_ms = 2000 WHERE id = 12", false},
      {"UPDATE segments SET user_start_ms = 500, user_end_ms = NULL WHERE id = 12", false},
      {"UPDATE segments SET user_start_ms = 500, user_end_ms = 2000 WHERE id = 12", true},
      {"UPDATE segments SET user_start_ms = NULL, user_end_ms = NULL", false},
      {"UPDATE runs SET joins = 'fade'", true},
      {"UPDATE runs SET rendered_joins = 'fade'", false},
  };
  for (const auto& c : cases) {
    data.exec(c.change);
    EXPECT_EQ(check_needs_recut(data.open(), run), c.needs_recut) << c.change;
  }
  int64_t h7 = data.add_hold(12);
  int64_t h3 = data.add_hold(15, {{"quality", std::string("partly")}});
  EXPECT_TRUE(check_needs_recut(data.open(), run));  // usable holds not rendered
  // One hold is listed twice on purpose: the repeat must not make the rendered holds differ from
  // the two current ones.
  data.exec("UPDATE runs SET rendered_holds = '" + std::to_string(h7) + "," + std::to_string(h7) +
            "," + std::to_string(h3) + "'");
  EXPECT_FALSE(check_needs_recut(data.open(), run));
}

TEST_F(RunFigures, AskedLengthsAndStills) {
  TestDb& data = make_db();
  // A null means no figure is expected. Manual times cancel the target length even though target_s
  // is 45. The count of stills must be a whole number in range: 12.0, -1 and 4294967296, which is
  // 2 to the power 32, are all turned down, as is a length given as text.
  struct Case {
    std::string settings;
    Json asked;
    Json stills;
  } cases[] = {
      {R"({"target_s":45,"stills_asked":12})", 45.0, 12},
      {R"({"target_s":45,"manual_times":[1,2],"stills_asked":12.0})", nullptr, nullptr},
      {R"({"target_s":"45","stills_asked":-1})", nullptr, nullptr},
      {R"({"stills_asked":4294967296})", nullptr, nullptr},
      {"{}", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    int64_t run = data.add_run({{"settings", c.settings}});
    data.add_moment(run, 1'000, 3'500, {{"auto_selected", 1}});
    auto figures = library::read_asked_and_chose(data.db(), run);
    auto stills = library::read_stills_asked(data.db(), run);
    EXPECT_EQ(figures.asked_seconds ? Json(*figures.asked_seconds) : Json(), c.asked) << c.settings;
    EXPECT_EQ(stills ? Json(*stills) : Json(), c.stills) << c.settings;
    // The chosen length is 3.5 - 1.0 s in each case, whatever the settings say.
    EXPECT_DOUBLE_EQ(figures.chose_seconds, 2.5);
  }
}

TEST_F(RunFigures, PaceModeAndCutFileTime) {
  TestDb& data = make_db();
  cuts::RunJoins joins{"cut", "cut", {}};
  // The pace is matched exactly, case included: only "snappy" turns the dips off, while "Snappy"
  // keeps them like any other pace.
  for (auto [pace, dips] : {std::pair{"snappy", false}, {"Snappy", true}, {"calm", true}}) {
    int64_t run = data.add_run({{"settings", std::string(R"({"pace":")") + pace + "\"}"}});
    EXPECT_EQ(library::build_run_joins(data.db(), run, joins)->dips, dips) << pace;
    // A run without joins information gets no joins, whatever its pace.
    EXPECT_FALSE(library::build_run_joins(data.db(), run, std::nullopt));
  }
  int64_t anyone = data.add_run({{"settings", std::string(R"({"targets":{"mode":"anyone"}})")}});
  EXPECT_FALSE(library::read_run_featuring(data.db(), anyone, cuts::kInCut, 0));

  const std::filesystem::path cut = out() / "cut.mp4";
  write_file(cut, "video");
  EXPECT_TRUE(library::cut_file_written_ms(cut.string()));
  // This moves the file's time to one day before the Unix epoch. Its milliseconds would be
  // negative, so no time is reported, just as for a missing path or file.
  std::filesystem::last_write_time(
      cut, std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_seconds{} -
                                                            std::chrono::seconds(86'400)));
  EXPECT_FALSE(library::cut_file_written_ms(cut.string()));
  EXPECT_FALSE(library::cut_file_written_ms(std::nullopt));
  EXPECT_FALSE(library::cut_file_written_ms((out() / "missing.mp4").string()));
}

}  // namespace
}  // namespace tovu::testing
