/*
 * Asks the grant list to allow a file or a folder's tree. Callers are not told of a refusal: a
 * file's is dropped, a folder's is printed.
 */
#include "command/grants.hpp"

#include <cstdio>


namespace tovu {

void grant_file_access(FileGrants& grants, const std::filesystem::path& file) {
  grants.allow_file(file);
}

void grant_folder_access(FileGrants& grants, const std::filesystem::path& folder) {
  auto grant = [&](const std::filesystem::path& path) {
    if (auto error = grants.allow_tree(path)) {
      std::fprintf(stderr, "could not grant asset access to %s: %s\n", path.c_str(),
                   error->c_str());
    }
  };
  grant(folder);
}

}  // namespace tovu
