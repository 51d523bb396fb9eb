#include "social/highlight_posts.hpp"

#include <charconv>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include "clips/clip_edit.hpp"
#include "command/command.hpp"
#include "folders/work_dir.hpp"
#include "lib/files.hpp"
#include "lib/json_fields.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

struct HighlightPostsFile {
  std::map<std::string, Post> plans;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) { field("plans", self.plans, may_omit); }
};

using Plans = std::map<int64_t, Json>;

std::string unreadable(const std::string& detail) {
  return "Tovu couldn't read the posting plans of its highlights. (" + detail + ")";
}

std::optional<int64_t> run_id_of(const std::string& key) {
  int64_t id = 0;
  if (key.empty() || key.size() > 18 || key[0] == '0') return std::nullopt;
  auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (error != std::errc() || end != key.data() + key.size() || id < 1) return std::nullopt;
  return id;
}

Json plan_json(const Post& post) {
  return Json{{"to", post.to},
              {"text", post.text},
              {"when", post.when ? Json(*post.when) : Json(nullptr)},
              {"posted", post.posted},
              {"skip", post.skip},
              {"cover_s", post.cover_s ? Json(*post.cover_s) : Json(nullptr)}};
}

// The plans the file holds; none without a file. Throws the reading sentence otherwise.
Plans read_plans() {
  fs::path file = highlight_posts_path();
  std::error_code ec;
  auto status = fs::status(file, ec);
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
    if (!id) throw CommandError(unreadable("“" + key + "” is not a highlight's run"));
    plans[*id] = plan_json(post);
  }
  return plans;
}

Json answer(const Plans& plans) {
  Json out = Json::array();
  for (const auto& [id, plan] : plans) out.push_back(Json{{"run_id", id}, {"post", plan}});
  return out;
}

std::mutex& plans_mutex() {
  static std::mutex mutex;
  return mutex;
}

// One locked cycle: read, change, write whole; answers the plans written.
Json change_plans(const std::function<void(Plans&)>& change) {
  std::lock_guard guard(plans_mutex());
  fs::path file = highlight_posts_path();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string lock_error;
  auto lock = FileLock::acquire(lock_path_for(file), lock_error);
  if (!lock) throw CommandError("Tovu couldn't save that change. (" + lock_error + ")");
  Plans plans = read_plans();
  change(plans);
  Json document = Json::object();
  for (const auto& [id, plan] : plans) document[std::to_string(id)] = plan;
  std::string text = Json{{"plans", document}}.dump(2, ' ', false,
                                                     nlohmann::json::error_handler_t::replace);
  if (auto failure = write_file_atomically(file, text)) {
    throw CommandError("Tovu couldn't save that change. (" + *failure + ")");
  }
  return answer(plans);
}

void check_run(int64_t run_id) {
  if (run_id < 1) throw CommandError(kUnknownHighlight);
}

}  // namespace

fs::path highlight_posts_path() {
  return resolve_work_dir() / "highlight-posts.json";
}

Json highlight_posts() {
  return answer(read_plans());
}

Json set_highlight_post(int64_t run_id, const Json& post, const std::optional<Json>& base) {
  check_run(run_id);
  return change_plans([&](Plans& plans) {
    auto stored = plans.find(run_id);
    plans[run_id] =
        base ? merged_post(stored == plans.end() ? nullptr : &stored->second, *base, post)
             : shaped_post(post);
  });
}

void note_highlight_post(int64_t run_id, const std::string& target, const std::string& time) {
  check_run(run_id);
  change_plans([&](Plans& plans) {
    auto known = plans.find(run_id);
    plans[run_id] = plan_with_post(known == plans.end() ? nullptr : &known->second, target, time);
  });
}

}  // namespace tovu
