// Each command family, called command by command through the real dispatcher with exactly
// the arguments the page is promised to need: nothing extra, every optional one left out. A
// key that becomes required later fails here rather than in a user's hands. The body may
// still fail for its own reasons (no such video, no engine, no network); only a refusal of
// the arguments counts. Each family's table names every command that family registers, so a
// new command joins by being added to its table.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>

#include "account/commands.hpp"
#include "app/commands.hpp"
#include "clips/commands.hpp"
#include "cuts/commands.hpp"
#include "desktop/commands.hpp"
#include "library/library_commands.hpp"
#include "library/results_commands.hpp"
#include "library/timeline_commands.hpp"
#include "mcp/commands.hpp"
#include "media/commands.hpp"
#include "music/commands.hpp"
#include "people/commands.hpp"
#include "run/commands.hpp"
#include "sets/commands.hpp"
#include "settings/commands.hpp"
#include "social/commands.hpp"
#include "support/engine_fixture.hpp"
#include "support/quiet_desktop.hpp"
#include "support/recording_grants.hpp"
#include "watch/commands.hpp"

namespace tovu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Command name -> the one argument object it is called with.
using Table = std::map<std::string, Json>;

constexpr const char* kHash = "0123456789abcdef0123456789abcdef";

// Whether an answer is the dispatcher refusing the arguments (a key missing, a value that
// does not fit, a key named twice), rather than the body's own outcome.
bool refuses_arguments(const Answer& answer) {
  if (answer.ok || answer.kind != FailureKind::Refused) return false;
  return answer.error.starts_with("The command \u201C") ||
         answer.error.starts_with("The arguments of \u201C");
}

class ListedArguments : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // No engine and no network: engine and server commands end at once with their failure.
    fs::remove(engine());
    app_.desktop = std::make_shared<testing::QuietDesktop>();
    app_.grants = std::make_shared<testing::RecordingGrants>();
  }

  // Registers the family with `add`, checks that `table` names each of its commands, and calls
  // each with its arguments; every answer must be anything but a refusal of the arguments.
  void check_family(const std::function<void(Dispatcher&)>& add, const Table& table) {
    add(app_.dispatcher);
    const auto names = app_.dispatcher.names();
    std::set<std::string> registered(names.begin(), names.end());
    for (const auto& name : registered) EXPECT_TRUE(table.count(name)) << name << " has no row";
    std::vector<std::pair<std::string, std::future<Answer>>> calls;
    for (const auto& [name, args] : table) {
      if (!registered.count(name)) {
        ADD_FAILURE() << name << " is not a command of this family";
        continue;
      }
      auto done = std::make_shared<std::promise<Answer>>();
      calls.emplace_back(name, done->get_future());
      auto context = std::make_shared<CallContext>(CallContext{app_, sink_, nullptr, name});
      app_.dispatcher.dispatch(name, args, context,
                               [done](Answer a) { done->set_value(std::move(a)); });
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (auto& [name, answer] : calls) {
      if (answer.wait_until(deadline) != std::future_status::ready) {
        ADD_FAILURE() << name << " gave no answer";
        continue;
      }
      const Answer a = answer.get();
      EXPECT_FALSE(refuses_arguments(a)) << name << " with " << table.at(name) << ": " << a.error;
    }
  }

  std::string clip() const { return (out() / "Lake" / "one.mp4").string(); }
  std::string video() const { return (root() / "Videos" / "lake.mp4").string(); }
};

TEST_F(ListedArguments, Settings) {
  check_family(register_settings_commands,
               {{"settings", Json::object()},
                {"set_preferences", Json::object()},
                {"set_advanced", {{"advanced", Json::object()}}},
                {"set_clip_style", {{"style", Json::object()}}},
                {"set_brand_kits", {{"kits", Json::array()}, {"mainName", "Main"}}},
                {"set_project_kit", {{"fileHash", kHash}, {"kit", "Main"}}},
                {"set_project_style", {{"fileHash", kHash}, {"style", Json::object()}}},
                {"set_api_key", {{"key", "sk-ant-test"}}},
                {"set_stock_key", {{"key", "stock"}}}});
}

TEST_F(ListedArguments, Desktop) {
  check_family(
      register_desktop_commands,
      {{"window_ready", Json::object()},
       {"about_this_tovu", Json::object()},
       {"open_known_page", {{"which", "stock-key"}}},
       {"reveal", {{"path", video()}}},
       {"set_dock_icon", {{"png", {137, 80, 78, 71}}}},
       {"set_window_icons", {{"taskbar", {137, 80, 78, 71}}, {"title", {137, 80, 78, 71}}}},
       {"taskbar_light", Json::object()}});
}

TEST_F(ListedArguments, Run) {
  const Json paths = Json::array({video()});
  check_family(register_run_commands,
               {{"run_pipeline",
                 {{"paths", paths},
                  {"duration", "60"},
                  {"preset", "auto"},
                  {"stills", 3},
                  {"useApi", false},
                  {"fast", false}}},
                {"propose_moments", {{"paths", paths}, {"count", 5}}},
                {"restill", {{"stillId", 1}}},
                {"find_matches", {{"targetId", 1}, {"count", 10}}},
                {"detect_people", {{"paths", paths}, {"fromS", 0}}},
                {"prepare_media", {{"paths", paths}, {"force", false}}},
                {"fetch_link", {{"url", "https://example.com/v.mp4"}, {"update", false}}},
                {"guess_kind", {{"paths", paths}}},
                {"cancel_run", Json::object()},
                {"engine_job", Json::object()},
                {"pipeline_available", Json::object()}});
}

TEST_F(ListedArguments, Media) {
  check_family(register_media_commands,
               {{"health", Json::object()},
                {"probe_video", {{"path", video()}}},
                {"media", {{"fileHash", kHash}}},
                // The clip editor's sound picture; the page sends these three.
                {"media_peaks", {{"fileHash", kHash}, {"startS", 0}, {"endS", 5}}},
                {"growing_preview", {{"fileHash", kHash}, {"offset", 0}, {"max", 65536}}},
                {"cache_size", Json::object()},
                {"clear_cache", Json::object()}});
}

TEST_F(ListedArguments, Watch) {
  check_family(register_watch_commands,
               {{"watch_state", Json::object()},
                {"set_watch_folder", Json::object()},
                {"watch_folder_refusal", {{"folder", (root() / "Videos").string()}}},
                {"watch_scan", Json::object()},
                {"watch_done", {{"path", video()}}},
                {"watch_finished", {{"path", video()}}},
                {"watch_unfinished", Json::object()}});
}

TEST_F(ListedArguments, Clips) {
  const Json span = {{"fileHash", kHash}, {"startS", 10}, {"endS", 20}};
  Json edit = span;
  edit["edit"] = Json::object();
  Json ideas = span;
  ideas["paths"] = Json::array({video()});
  check_family(register_clips_commands,
               {{"clips", {{"fileHash", kHash}}},
                {"add_clip", span},
                {"remove_clip", span},
                {"edit_clip", edit},
                {"suggest_hooks", ideas},
                {"suggest_broll", ideas},
                {"broll_looks",
                 {{"fileHash", kHash},
                  {"shots", Json::array({{{"what", "a lake"}, {"seconds", 2}, {"use", true}}})},
                  {"shape", "tall"}}},
                {"find_clips", {{"paths", Json::array({video()})}}},
                {"clip_previews", {{"paths", Json::array({video()})}}},
                {"save_clips", {{"paths", Json::array({video()})}, {"ranks", Json::array({1})}}},
                {"premake_clips", {{"paths", Json::array({video()})}, {"ranks", Json::array({1})}}},
                {"recut", {{"runId", 1}}},
                {"clip_projects", Json::object()},
                {"archived_clips", Json::object()}});
}

TEST_F(ListedArguments, MarksAndCuts) {
  check_family(
      register_cuts_commands,
      {{"marks", {{"fileHash", kHash}}},
       {"add_mark", {{"fileHash", kHash}, {"sourceFile", video()}, {"startS", 1}, {"endS", 2}}},
       {"move_mark",
        {{"fileHash", kHash}, {"oldStartS", 1}, {"oldEndS", 2}, {"startS", 1}, {"endS", 3}}},
       {"remove_mark", {{"fileHash", kHash}, {"startS", 1}, {"endS", 3}}},
       {"add_to_cut", {{"runId", 1}, {"startS", 1}, {"endS", 2}}},
       {"undo_add", {{"id", 1}}},
       {"unmark_in_cut", {{"id", 1}}},
       {"trim_in_cut", {{"id", 1}, {"startS", 1}, {"endS", 2}}},
       {"untrim", {{"id", 1}}},
       {"remove_from_cut", {{"id", 1}}},
       {"restore_to_cut", {{"id", 1}}},
       {"replace_in_cut", {{"id", 1}}},
       {"set_joins", {{"runId", 1}, {"style", "cut"}}},
       {"undo_finish", {{"runId", 1}}},
       {"rate_run", {{"runId", 1}, {"reasons", Json::array()}}},
       {"remove_still", {{"id", 1}}},
       {"restore_still", {{"id", 1}}},
       {"set_source_range", {{"fileHash", kHash}}}});
}

TEST_F(ListedArguments, Sets) {
  check_family(
      register_sets_commands,
      {{"proposals", {{"fileHash", kHash}}},
       {"pending_proposals", Json::object()},
       {"set_verdict", {{"fileHash", kHash}, {"batch", "b1"}, {"ordinal", 1}, {"verdict", "yes"}}},
       {"clear_verdict", {{"fileHash", kHash}, {"batch", "b1"}, {"ordinal", 1}}},
       {"judge_sets", Json::object()},
       {"agreement", Json::object()}});
}

TEST_F(ListedArguments, Music) {
  check_family(register_music_commands, {{"music_tracks", Json::object()},
                                         {"add_music", {{"path", (root() / "song.mp3").string()}}},
                                         {"remove_music", {{"id", "user:song.mp3"}}}});
}

TEST_F(ListedArguments, LibraryReelsNamingAndDeletion) {
  check_family(
      [](Dispatcher& d) {
        register_library_commands(d);
        register_results_commands(d);
        register_timeline_commands(d);
      },
      {{"library", Json::object()},
       // The home's poll: the page sends no tag the first time.
       {"library_if_changed", Json::object()},
       {"reel", {{"fileHash", kHash}}},
       {"reel_identity", {{"hashes", Json::array({kHash})}}},
       {"note_opened", {{"fileHash", kHash}, {"sourceFile", video()}, {"durationS", 60}}},
       {"delete_project", {{"fileHash", kHash}, {"trashMade", false}}},
       {"rename_project", {{"fileHash", kHash}, {"name", "Lake day"}}},
       {"rename_cut", {{"fileHash", kHash}, {"name", "Lake day"}}},
       {"hide_recents", {{"fileHashes", Json::array({kHash})}}},
       {"restore_recents", {{"fileHashes", Json::array({kHash})}}},
       {"results", {{"fileHash", kHash}}},
       {"cuts_made", Json::object()},
       {"timeline", {{"fileHash", kHash}}}});
}

TEST_F(ListedArguments, People) {
  check_family(
      register_people_commands,
      {{"people_scan", {{"fileHash", kHash}}},
       {"people_gallery", {{"fileHash", kHash}, {"limit", 20}}},
       {"people_at", {{"fileHash", kHash}, {"tS", 1.5}}},
       {"targets", {{"fileHash", kHash}}},
       {"add_target", {{"fileHash", kHash}, {"tS", 1.5}, {"boxId", 1}}},
       {"remove_target", {{"id", 1}}},
       {"restore_target", {{"id", 1}}},
       {"target_matches", {{"targetId", 1}}},
       {"set_match_verdict", {{"matchId", 1}, {"verdict", "yes"}}},
       {"hold_clip",
        {{"segmentId", 1}, {"seeds", Json::array({{{"tS", 1.5}, {"box", {0.1, 0.1, 0.5, 0.5}}}})}}},
       {"hold_track", {{"segmentId", 1}}},
       {"unhold", {{"segmentId", 1}}}});
}

TEST_F(ListedArguments, Account) {
  check_family(register_account_commands, {{"set_ai_pass", {{"pass", "pass-1"}}},
                                           {"delete_ai_account", Json::object()},
                                           {"open_account_page", Json::object()},
                                           {"subscribe_ai", {{"signIn", false}}},
                                           {"signin_code", {{"code", "123456"}}},
                                           {"cancel_connect", Json::object()},
                                           {"ai_pass_status", Json::object()},
                                           {"report_problem",
                                            {{"kind", "problem"},
                                             {"message", "It stopped."},
                                             {"email", ""},
                                             {"place", "keep"},
                                             {"ai", ""},
                                             {"errors", Json::array()}}},
                                           {"share_feedback", Json::object()}});
}

TEST_F(ListedArguments, Mcp) {
  check_family(register_mcp_commands,
               {{"mcp_setup", Json::object()}, {"connect_claude_desktop", Json::object()}});
}

TEST_F(ListedArguments, Social) {
  check_family(register_social_commands,
               {{"connect_platform", {{"platform", "tiktok"}}},
                {"social_connections", Json::object()},
                {"disconnect_platform", {{"platform", "tiktok"}}},
                {"open_platforms", Json::object()},
                {"post_to_tiktok", {{"path", clip()}}},
                {"post_to_youtube", {{"path", clip()}, {"title", "Lake day"}}},
                {"post_to_instagram", {{"path", clip()}, {"caption", "Lake day"}}},
                {"post_to_facebook", {{"path", clip()}, {"description", "Lake day"}}},
                {"post_to_linkedin", {{"path", clip()}, {"text", "Lake day"}}},
                {"open_post", {{"url", "https://www.linkedin.com/feed/"}}},
                {"open_upload_page", {{"platform", "tiktok"}}},
                {"delete_post", {{"url", "https://www.facebook.com/reel/1"}}},
                // The posting plans of highlights, as the posting queue reads and writes them.
                {"highlight_posts", Json::object()},
                {"set_highlight_post", {{"runId", 1}, {"post", Json::object()}}}});
}

// Every command the app registers belongs to one of the families above.
TEST_F(ListedArguments, EveryCommandBelongsToAFamily) {
  Dispatcher families;
  for (auto add : {register_settings_commands, register_desktop_commands, register_run_commands,
                   register_media_commands, register_watch_commands, register_clips_commands,
                   register_cuts_commands, register_sets_commands, register_music_commands,
                   register_library_commands, register_results_commands, register_timeline_commands,
                   register_people_commands, register_account_commands, register_mcp_commands,
                   register_social_commands}) {
    add(families);
  }
  Dispatcher all;
  register_all_commands(all);
  EXPECT_EQ(families.names(), all.names());
}

}  // namespace
}  // namespace tovu
