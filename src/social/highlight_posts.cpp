/*
 * Keeps one posting plan per highlight in a JSON file and serves two commands over it, one listing
 * the plans and one storing a plan. Listing reads the file without a lock, while changes go
 * through change_plans, which holds its locks over the whole read, change and write. The change
 * callbacks hand the stored plan to the shared clip rules as JSON and put the result back as a
 * record. note_highlight_post and take_back_highlight_post form a pair: what the first returns is
 * the `before` the second takes.
 */
#include "social/highlight_posts.hpp"

#include <charconv>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include "clips/clip_edit.hpp"
#include "clips/clips_file.hpp"
#include "command/command.hpp"
#include "command/declare.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/json_fields.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// One highlight's posting plan, as the commands answer it.
struct HighlightPost {
  int64_t run_id = 0;
  Post post;
  static void fields(auto& self, auto&& field) {
    field("run_id", self.run_id);
    field("post", self.post);
  }
};

struct HighlightPostArgs {
  int64_t run_id = 0;
  Json post;
  // The plan `post` was made from, as the page read it ({} for a highlight that had none).
  std::optional<Json> base;
  static void fields(auto& self, auto&& field) {
    field("runId", self.run_id);
    field("post", self.post);
    field("base", self.base);
  }
};

struct HighlightPostsFile {
  // Keyed by text because JSON object keys are strings. read_plans turns the keys into numbers,
  // which also makes the order numeric, 9 before 10.
  std::map<std::string, Post> plans;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) { field("plans", self.plans, may_omit); }
};

using Plans = std::map<int64_t, Post>;

std::string unreadable(const std::string& detail) {
  return "Tovu couldn't read the posting plans of its highlights. (" + detail + ")";
}

// Takes only the spelling std::to_string gives, so two different keys can't mean the same run. "7"
// gives 7, while "07", "0", "-7" and "7a" give none. At most 18 digits are let in, and those
// always fit an int64_t.
std::optional<int64_t> run_id_of(const std::string& key) {
  int64_t id = 0;
  if (key.empty() || key.size() > 18 || key[0] == '0') return std::nullopt;
  auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (error != std::errc() || end != key.data() + key.size() || id < 1) return std::nullopt;
  return id;
}

// A plan as the clip rules shape it, back in its record.
Post plan_of(const Json& shaped) {
  return read_record<Post>(shaped);
}

// The plan stored for the run as the clip rules take it, or none.
std::optional<Json> stored_plan(const Plans& plans, int64_t run_id) {
  auto stored = plans.find(run_id);
  if (stored == plans.end()) return std::nullopt;
  return write_record(stored->second);
}

// The plans the file holds; none without a file. Throws the reading sentence otherwise.
Plans read_plans() {
  fs::path file = highlight_posts_path();
  std::error_code ec;
  auto status = fs::status(file, ec);
  // A missing file may set the error code as well as the not_found type, so the type decides
  // first; otherwise a first start without a file would look like a failure.
  if (ec || status.type() == fs::file_type::not_found) {
    if (status.type() == fs::file_type::not_found) return {};
    throw CommandError(unreadable(ec.message()));
  }
  if (status.type() != fs::file_type::regular) throw CommandError(unreadable("it is not a file"));
  auto text = read_file_text(file, ec);
  if (!text) throw CommandError(unreadable(ec.message()));
  ParsedJson parsed = parse_json(*text);
  if (!parsed.ok) throw CommandError(unreadable(parsed.error));
  HighlightPostsFile read;
  try {
    read = JsonReader(parsed.repeated).record<HighlightPostsFile>(parsed.root);
  } catch (const RecordError& e) {
    throw CommandError(unreadable(e.what()));
  }
  Plans plans;
  for (const auto& [key, post] : read.plans) {
    auto id = run_id_of(key);
    // One bad key fails the whole read instead of being skipped: change_plans writes back only
    // what was read, so a skipped plan would vanish from the file at the next change.
    if (!id) throw CommandError(unreadable("“" + key + "” is not a highlight's run"));
    plans[*id] = post;
  }
  return plans;
}

std::vector<HighlightPost> answer(const Plans& plans) {
  std::vector<HighlightPost> out;
  out.reserve(plans.size());
  for (const auto& [id, plan] : plans) out.push_back({id, plan});
  return out;
}

std::mutex& plans_mutex() {
  static std::mutex mutex;
  return mutex;
}

// One locked cycle: read, change, write whole; answers the plans written.
std::vector<HighlightPost> change_plans(const std::function<void(Plans&)>& change) {
  // The mutex keeps this process's threads apart, and the file lock does the same for other
  // holders of that lock. Both last until the function returns, so no other change made here falls
  // between the read and the write, where it would be lost.
  std::lock_guard guard(plans_mutex());
  fs::path file = highlight_posts_path();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string lock_error;
  auto lock = FileLock::acquire(lock_path_for(file), lock_error);
  if (!lock) throw CommandError("Tovu couldn't save that change. (" + lock_error + ")");
  Plans plans = read_plans();
  // The write comes only after this, so an exception from the change leaves the file as it was.
  change(plans);
  Json document = Json::object();
  for (const auto& [id, plan] : plans) document[std::to_string(id)] = write_record(plan);
  // Invalid UTF-8 in a plan is written as the replacement character; the default handler would
  // throw instead.
  std::string text = Json{{"plans", document}}.dump(2, ' ', false,
                                                     nlohmann::json::error_handler_t::replace);
  if (auto failure = write_file_atomically(file, text)) {
    throw CommandError("Tovu couldn't save that change. (" + *failure + ")");
  }
  return answer(plans);
}

void check_run(int64_t run_id) {
  // An id below 1 would be stored under a key that run_id_of refuses, and the whole file would
  // then no longer read.
  if (run_id < 1) throw CommandError(kUnknownHighlight);
}

std::vector<HighlightPost> highlight_posts() {
  return answer(read_plans());
}

std::vector<HighlightPost> set_highlight_post(int64_t run_id, const Json& post,
                                              const std::optional<Json>& base) {
  check_run(run_id);
  return change_plans([&](Plans& plans) {
    if (!base) {
      plans[run_id] = plan_of(shaped_post(post));
      return;
    }
    // Looked up inside the locked cycle, so a note stored since the page read its base takes part
    // in the merge.
    auto now = stored_plan(plans, run_id);
    plans[run_id] = plan_of(merged_post(now ? &*now : nullptr, *base, post));
  });
}

}  // namespace

fs::path highlight_posts_path() {
  return resolve_work_dir() / "highlight-posts.json";
}

std::optional<std::string> note_highlight_post(int64_t run_id, const std::string& target,
                                               const std::string& time) {
  check_run(run_id);
  std::optional<std::string> before;
  change_plans([&](Plans& plans) {
    auto now = stored_plan(plans, run_id);
    // Must come before the plan is replaced on the next line, or it would answer the new time
    // instead of the earlier one. The callback runs inside change_plans, so `before` is set when
    // that call returns.
    before = post_note_of(now ? &*now : nullptr, target);
    // A highlight without a plan passes null to the clip rules, and the result becomes its first
    // entry.
    plans[run_id] = plan_of(plan_with_post(now ? &*now : nullptr, target, time));
  });
  return before;
}

void take_back_highlight_post(int64_t run_id, const std::string& target, const std::string& time,
                              const std::optional<std::string>& before) {
  check_run(run_id);
  change_plans([&](Plans& plans) {
    // A highlight whose plan is gone by now is not given a new one; the other plans are written
    // back unchanged.
    if (auto now = stored_plan(plans, run_id)) {
      plans[run_id] = plan_of(plan_without_post(*now, target, time, before));
    }
  });
}

void register_highlight_post_commands(Dispatcher& dispatcher) {
  dispatcher.add(
      command("highlight_posts", Runs::Task, [](CallContext&) { return highlight_posts(); }));
  dispatcher.add(command<HighlightPostArgs>(
      "set_highlight_post", Runs::Task, [](CallContext&, const HighlightPostArgs& args) {
        return set_highlight_post(args.run_id, args.post, args.base);
      }));
}

}  // namespace tovu
