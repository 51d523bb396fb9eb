#include "shell/local_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <variant>

#include "lib/opened_folder.hpp"
#include "lib/paths.hpp"

namespace tovu::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct ServedType {
  std::string_view extension;
  std::string_view type;
};

constexpr ServedType kServedTypes[] = {
    {".mp4", "video/mp4"},        {".m4v", "video/mp4"},        {".insv", "video/mp4"},
    {".lrv", "video/mp4"},        {".mov", "video/quicktime"},  {".mkv", "video/x-matroska"},
    {".webm", "video/webm"},      {".avi", "video/x-msvideo"},  {".mts", "video/mp2t"},
    {".m2ts", "video/mp2t"},      {".mp3", "audio/mpeg"},       {".m4a", "audio/mp4"},
    {".aac", "audio/aac"},        {".wav", "audio/wav"},        {".flac", "audio/flac"},
    {".ogg", "audio/ogg"},        {".opus", "audio/ogg"},       {".png", "image/png"},
    {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},      {".webp", "image/webp"},
    {".gif", "image/gif"},
};

bool has_encoded_separator(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] == '2' && (text[i + 2] == 'F' || text[i + 2] == 'f')) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> served_type(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& served : kServedTypes) {
    if (served.extension == extension) return std::string(served.type);
  }
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

namespace {

// The place the kernel names for what `fd` holds.
std::optional<fs::path> place_of(int fd) {
  std::error_code ec;
  fs::path place = fs::read_symlink(path_through(fd), ec);
  if (ec || !place.is_absolute()) return std::nullopt;
  return place;
}

// Where a grant's path leads: walked one name at a time from "/", a link followed only where no
// other account could have put or changed it (the user's own link in the user's own folder), and
// named as the kernel names what the walk found. A file is opened, and its identity noted; a
// part not there yet is appended to the nearest folder that is.
struct Reached {
  fs::path place;
  std::optional<std::pair<dev_t, ino_t>> file;
};
std::variant<Reached, std::string> reach(const fs::path& path, bool tree) {
  std::error_code ec;
  if (tree) {
    if (UniqueFd folder = open_folder_walked(path, FollowLinks::WhereHeld, ec)) {
      if (auto place = place_of(folder.get())) return Reached{*place, std::nullopt};
      return std::string("the folder cannot be named");
    }
  } else if (auto file = open_regular_file_walked(path, FollowLinks::WhereHeld, ec)) {
    struct stat st {};
    auto place = place_of(file->fd.get());
    if (!place || ::fstat(file->fd.get(), &st) != 0) return std::string("the file cannot be named");
    return Reached{*place, std::pair{st.st_dev, st.st_ino}};
  }
  if (ec != std::errc::no_such_file_or_directory) return ec.message();
  // Not there yet: the nearest folder above that is, reached the same way.
  fs::path missing = path.filename();
  for (fs::path above = path.parent_path(); above.has_relative_path();
       above = above.parent_path()) {
    if (UniqueFd folder = open_folder_walked(above, FollowLinks::WhereHeld, ec)) {
      auto place = place_of(folder.get());
      if (!place) return std::string("the folder cannot be named");
      return Reached{(*place / missing).lexically_normal(), std::nullopt};
    }
    if (ec != std::errc::no_such_file_or_directory) return ec.message();
    missing = above.filename() / missing;
  }
  return ec.message();
}

}  // namespace

std::optional<std::string> WindowGrants::add(const fs::path& path, bool tree) {
  if (!path.is_absolute()) return "the path is not absolute";
  // Kept as the walk reached it, so that a link changed later cannot widen the grant, and a
  // link another account could have put never leads a grant to another of the user's files.
  auto reached = reach(path.lexically_normal(), tree);
  if (auto* refusal = std::get_if<std::string>(&reached)) return *refusal;
  const Reached& at = std::get<Reached>(reached);
  if (tree && at.place == at.place.root_path()) return "a whole file system cannot be shared";
  std::lock_guard lock(mutex_);
  (tree ? trees_ : files_).insert(at.place.string());
  if (at.file) granted_inodes_.insert(*at.file);
  return std::nullopt;
}

std::optional<std::string> WindowGrants::allow_tree(const fs::path& folder) {
  return add(folder, true);
}

std::optional<std::string> WindowGrants::allow_file(const fs::path& file) {
  return add(file, false);
}

std::optional<ServedFile> WindowGrants::open(std::string_view encoded_url_path,
                                             const std::function<void()>& after_looking) const {
  if (encoded_url_path.substr(0, kLocalPrefix.size()) != kLocalPrefix) return std::nullopt;
  if (has_encoded_separator(encoded_url_path)) return std::nullopt;
  // Keep the leading "/" of the local path.
  auto decoded = percent_decode(encoded_url_path.substr(kLocalPrefix.size() - 1));
  if (!decoded) return std::nullopt;
  fs::path requested(*decoded);
  // No "." or ".." steps, whether they came encoded or not.
  for (auto it = std::next(requested.begin()); it != requested.end(); ++it) {
    if (*it == "." || *it == "..") return std::nullopt;
  }
  std::error_code ec;
  fs::path real = fs::canonical(requested, ec);
  if (ec) return std::nullopt;
  auto type = served_type(real);
  if (!type) return std::nullopt;
  if (after_looking) after_looking();
  // The canonical path holds no link; one there now was put in since and is not followed.
  auto file = open_regular_file_walked(real, FollowLinks::Never, ec);
  struct stat st {};
  if (!file || ::fstat(file->fd.get(), &st) != 0 || !admits(real, st)) return std::nullopt;
  return ServedFile{std::move(real), std::move(*type), std::move(*file)};
}

std::optional<fs::path> WindowGrants::resolve(std::string_view encoded_url_path) const {
  auto served = open(encoded_url_path);
  if (!served) return std::nullopt;
  return served->path;
}

bool WindowGrants::admits(const fs::path& canonical_file, const struct stat& st) const {
  const fs::path file = canonical_file.lexically_normal();
  std::lock_guard lock(mutex_);
  // Its other names may lie anywhere: only a grant of this very file lets it through.
  if (st.st_nlink > 1) return granted_inodes_.count({st.st_dev, st.st_ino}) > 0;
  if (files_.count(file.string())) return true;
  for (fs::path folder = file; !folder.empty(); folder = folder.parent_path()) {
    if (trees_.count(folder.string())) return true;
    if (folder == folder.root_path()) break;
  }
  return false;
}

}  // namespace tovu::shell
