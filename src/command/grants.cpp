#include "command/grants.hpp"

#include <cstdio>

#include "lib/paths.hpp"

namespace tovu {

void grant_file_access(FileGrants& grants, const std::filesystem::path& file) {
  grants.allow_file(file);
  if (auto alias = canonical_alias(file)) grants.allow_file(*alias);
}

void grant_folder_access(FileGrants& grants, const std::filesystem::path& folder) {
  auto grant = [&](const std::filesystem::path& path) {
    if (auto error = grants.allow_tree(path)) {
      std::fprintf(stderr, "could not grant asset access to %s: %s\n", path.c_str(),
                   error->c_str());
    }
  };
  // Only the folder the path leads to: a grant made through a link would follow the link
  // wherever it is pointed later.
  grant(resolved_path(folder).value_or(folder));
}

}  // namespace tovu
