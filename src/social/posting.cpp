#include "social/posting.hpp"

#include <cstdio>
#include <system_error>

#include "folders/work_dir.hpp"
#include "lib/paths.hpp"
#include "lib/text.hpp"
#include "net/http_client.hpp"
#include "settings/output_dir.hpp"

namespace tovu {
namespace fs = std::filesystem;

namespace {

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

bool is_inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  return !ec && is_within_lexically(file, canonical);
}

}  // namespace

fs::path check_post_file(const std::string& path, const FileGrants* scope) {
  if (path.empty() || path.find('\0') != std::string::npos) throw CommandError(kClipGone);
  std::error_code ec;
  fs::path canonical = fs::canonical(fs::path(path), ec);
  if (ec) throw CommandError(kClipGone);
  if (!is_postable_extension(canonical)) throw CommandError(kClipOutside);
  if (is_inside(canonical, resolve_output_dir()) || is_inside(canonical, resolve_work_dir()) ||
      (scope && scope->admits(canonical))) {
    return canonical;
  }
  throw CommandError(kClipOutside);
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

Json json_member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? Json(nullptr) : *it;
}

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

uint64_t clip_size(const fs::path& clip) {
  std::error_code ec;
  uint64_t size = fs::file_size(clip, ec);
  if (ec) throw CommandError(kClipGone);
  if (size == 0) throw CommandError(kClipEmpty);
  return size;
}

std::string read_clip_piece(std::FILE* file, uint64_t offset, uint64_t length) {
  std::string piece(length, '\0');
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fread(piece.data(), 1, length, file) != length) {
    throw CommandError(kClipUnreadable);
  }
  return piece;
}

}  // namespace tovu
