#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tovu {
// The whole content of a file, or none when it cannot be opened or read.
std::optional<std::string> read_file_text(const std::filesystem::path& path);
}  // namespace tovu
