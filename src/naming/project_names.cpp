#include "naming/project_names.hpp"

#include <fcntl.h>

#include <system_error>

#include "lib/opened_folder.hpp"
#include "lib/same_entry.hpp"

#include "lib/paths.hpp"
#include "lib/text.hpp"

namespace tovu {

std::string clean_display_name(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    Utf8Char c = next_char(name, i);
    if (c.code_point < 32 || (c.code_point >= 127 && c.code_point <= 159))
      out.push_back(' ');
    else
      out.append(name, i, c.size);
    i += c.size;
  }
  return out;
}

bool is_project_subfolder_name(const std::string& name) {
  return name == "Highlight cut" || name == "Clips" || name == "Stills";
}

std::filesystem::path find_free_folder_name(const std::filesystem::path& parent,
                                            const std::string& wanted,
                                            const std::optional<std::filesystem::path>& own) {
  std::filesystem::path candidate = parent / wanted;
  for (uint64_t n = 2;; ++n) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    if (own && resolved_path(candidate) == own) return candidate;
    // On a drive that folds case the name may reach the own folder spelt otherwise ("trip"
    // for "Trip"): only another folder takes it.
    if (own) {
      UniqueFd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      auto listed = folder ? listed_name(folder.get(), candidate.filename().string()) : std::nullopt;
      if (listed && resolved_path(parent / *listed) == own) return candidate;
    }
    candidate = parent / (wanted + " (" + std::to_string(n) + ")");
  }
}

std::string default_extension(const std::optional<std::string>& extension) {
  return extension.value_or("mp4");
}

}  // namespace tovu
