#include "shell/local_files.hpp"

#include <algorithm>

#include "lib/paths.hpp"

namespace tovu::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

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

std::optional<std::string> WindowGrants::add(const fs::path& path, bool tree) {
  if (!path.is_absolute()) return "the path is not absolute";
  fs::path normal = path.lexically_normal();
  if (tree && normal == normal.root_path()) return "a whole file system cannot be shared";
  std::lock_guard lock(mutex_);
  bool known = std::any_of(grants_.begin(), grants_.end(), [&](const Grant& g) {
    return g.tree == tree && g.path == normal;
  });
  if (!known) grants_.push_back({normal, tree});
  return std::nullopt;
}

std::optional<std::string> WindowGrants::allow_tree(const fs::path& folder) {
  return add(folder, true);
}

std::optional<std::string> WindowGrants::allow_file(const fs::path& file) {
  return add(file, false);
}

std::optional<fs::path> WindowGrants::resolve(std::string_view encoded_url_path) const {
  if (encoded_url_path.substr(0, kLocalPrefix.size()) != kLocalPrefix) return std::nullopt;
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
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;

  std::lock_guard lock(mutex_);
  for (const auto& grant : grants_) {
    // Grants are compared in canonical form too: a folder granted through a link covers the
    // files of its target, and a link inside a grant that leads elsewhere does not pass.
    auto below = path_below(real, grant.path);
    if (below && (grant.tree || *below == ".")) return real;
  }
  return std::nullopt;
}

}  // namespace tovu::shell
