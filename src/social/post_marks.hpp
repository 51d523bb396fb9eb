#pragma once
// Which clip or highlight a post is of, and the note on it that a platform took the post,
// written by the posting command itself as soon as the platform has taken it: a window closed
// during the upload loses nothing, and the post is not sent twice.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "lib/json_fields.hpp"
#include "social/post_result.hpp"

namespace tovu {

inline constexpr const char* kUnmarkedPost =
    "Tovu couldn't tell which clip or highlight that post is for.";

// A clip by its video's file hash and its bounds, or a highlight by its run.
struct PostMark {
  std::string file_hash;
  std::optional<double> start_s;
  std::optional<double> end_s;
  std::optional<int64_t> run_id;
  static constexpr JsonRules kRules = JsonRules::Arguments;
  static constexpr const char* kShape =
      "a clip (its fileHash, startS and endS) or a highlight (its runId)";
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("startS", self.start_s);
    field("endS", self.end_s);
    field("runId", self.run_id);
  }
};

// Refuses, before anything goes out, a mark that names neither one clip nor one highlight,
// and a clip its video's clips file does not list (`path` is the made file to post).
void check_post_mark(const PostMark& mark, const std::string& path);

// The note on the marked clip or highlight that `target` took the post.
class PostNote {
 public:
  PostNote(PostMark mark, std::string target, std::string path)
      : mark_(std::move(mark)), target_(std::move(target)), path_(std::move(path)) {}
  // Notes that the post was taken now (the first time only). Answers nothing, or, when the
  // note cannot be written, the post's note that says so: it went out all the same.
  std::optional<std::string> write();
  // Takes back the note written, while the plan still holds it, to what the plan said before:
  // the platform dropped the post it had taken.
  void take_back() const;

 private:
  PostMark mark_;
  std::string target_;
  std::string path_;
  bool written_ = false;
  std::string time_;
  std::optional<std::string> before_;
  std::optional<std::string> failure_;
};

}  // namespace tovu
