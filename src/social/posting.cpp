/*
 * Opens a file to post and judges it by the open descriptor, so that the file checked is also the
 * file read. check_post_file tests the name, opens it, then asks the descriptor for its real path
 * and owner; the OpenClip it answers keeps that descriptor for every later read. The other
 * functions are small steps the platform code shares: progress events, API origins, JSON lookups
 * that answer null instead of throwing, and form bodies.
 */
#include "social/posting.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "folders/app_db.hpp"
#include "folders/work_dir.hpp"
#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "net/http_client.hpp"
#include "settings/output_dir.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

// Compares without regard to ASCII case: ".MP4" becomes "mp4" and passes. A name with no
// extension, or only a dot, fails.
bool is_postable_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() < 2) return false;
  ext = ext.substr(1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* accepted : {"mp4", "mov", "m4v", "jpg", "jpeg", "png"}) {
    if (ext == accepted) return true;
  }
  return false;
}

// `file` must already be canonical. A folder that cannot be resolved, such as one not made yet,
// counts as not holding the file.
bool is_inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  return !ec && is_within_lexically(file, canonical);
}

}  // namespace

OpenClip check_post_file(const std::string& path, const FileGrants* scope) {
  // System calls end a name at its first NUL, so a name holding one could open something other
  // than what was checked.
  if (path.empty() || path.find('\0') != std::string::npos) throw CommandError(kClipGone);
  std::error_code ec;
  if (!is_postable_extension(fs::path(path))) throw CommandError(kClipOutside);
  // Reached by the walk: the user's own links are followed, a link another account could have
  // put is not. What is opened here is what the post uploads, whatever the name leads to later,
  // and where it lies is asked of the file opened.
  auto file = open_regular_file_walked(fs::path(path), FollowLinks::WhereHeld, ec);
  if (!file) {
    // A directory, a link loop or a special file counts as gone too, since no clip is there; other
    // failures, such as a denied permission, read as unreadable.
    const bool gone = ec == std::errc::no_such_file_or_directory ||
                      ec == std::errc::not_a_directory ||
                      ec == std::errc::too_many_symbolic_link_levels ||
                      ec == std::errc::is_a_directory || ec == not_regular_file_error();
    throw CommandError(ec == changeable_route_error() ? kChangeableRoute
                       : gone                         ? kClipGone
                                                      : kClipUnreadable);
  }
  fs::path canonical = fs::read_symlink(path_through(file->fd.get()), ec);
  struct stat opened {};
  if (ec || ::fstat(file->fd.get(), &opened) != 0) throw CommandError(kClipUnreadable);
  // Asked again of the real path: a link named "a.mp4" may lead to "notes.txt".
  if (!is_postable_extension(canonical)) throw CommandError(kClipOutside);
  bool inside =
      is_inside(canonical, resolve_output_dir()) || is_inside(canonical, resolve_work_dir());
  // An older project stays where it was made when another output folder is picked.
  for (const fs::path& project : inside ? std::vector<fs::path>{} : recorded_project_folders())
    inside = inside || is_inside(canonical, project);
  // The grants matter only for a file outside Tovu's folders; without a scope such a file is
  // refused.
  if (!inside && (!scope || !scope->admits(canonical, opened))) throw CommandError(kClipOutside);
  // Tovu makes its clips as the user: another account's file in a clip's place is not one.
  if (inside && !users_own(file->fd.get(), opened)) throw CommandError(kClipNotOwn);
  return OpenClip(std::move(canonical), std::move(*file));
}

uint64_t OpenClip::nonempty_size() const {
  if (file_.size == 0) throw CommandError(kClipEmpty);
  return file_.size;
}

// pread takes its own offset, so reads do not depend on a shared file position. It may return less
// than asked, hence the loop.
std::string OpenClip::piece(uint64_t offset, uint64_t length) const {
  std::string piece(length, '\0');
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(file_.fd.get(), piece.data() + done, length - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for instance because it was cut short after opening; a
    // partial piece is never returned.
    if (n <= 0) throw CommandError(kClipUnreadable);
    done += static_cast<size_t>(n);
  }
  return piece;
}

void PostingProgress::operator()(const char* stage, double fraction) const {
  if (!events_) return;
  try {
    events_->emit(kPostingEvent,
                  Json{{"platform", platform_}, {"stage", stage}, {"fraction", fraction}});
  } catch (...) {
    // The interface missing one progress step never fails the post.
  }
}

PostResult make_post_result(const std::string& url, const std::optional<std::string>& note) {
  return PostResult{url, note, std::nullopt};
}

std::string platform_api_origin(const char* variable, const char* default_origin) {
  std::string origin = default_origin;
  if (auto value = env_text(variable); value && !is_blank(*value)) origin = trim(*value);
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

bool is_upload_address(const std::string& url) {
  return may_reach(url);
}

// A missing key and a stored null look the same to the caller.
Json json_member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

// A missing outer member yields null, which is no object, so the inner lookup yields null as well.
Json json_member(const Json& value, const char* outer, const char* inner) {
  return json_member(json_member(value, outer), inner);
}

std::string encode_form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string body;
  for (const auto& [key, value] : pairs) {
    if (!body.empty()) body += '&';
    body += percent_encode(key) + "=" + percent_encode(value);
  }
  return body;
}

}  // namespace tovu
