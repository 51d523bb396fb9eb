// What a release must never carry: a secret key in the repository (anyone could sign an
// update with it), and in the programs people run, the tests' update key or a hook that
// lets the environment answer in a person's place (the app's TOVU_TEST_*, the engine's
// TOVU_STANDIN_* knobs).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "lib/files.hpp"
#include "support/temp_env.hpp"
#include "update/minisign.hpp"
#include "update/signing.hpp"

namespace tovu {
namespace {
namespace fs = std::filesystem;
using testing::test_update_key;

// A minisign secret key: 158 bytes, "Ed", the password scheme ("Sc" or none), "B2".
bool is_minisign_secret_key(const std::string& line) {
  auto bytes = decode_base64(line);
  return bytes && bytes->size() == 158 && bytes->starts_with("Ed") &&
         (bytes->substr(2, 2) == "Sc" || bytes->substr(2, 2) == std::string(2, '\0')) &&
         bytes->substr(4, 2) == "B2";
}

// Why `text` holds a secret key, or empty when it holds none.
std::string secret_in(const std::string& text) {
  static const std::regex pem("-----BEGIN [A-Z ]*PRIVATE KEY-----\r?\n[A-Za-z0-9+/=]{16}");
  if (std::regex_search(text, pem)) return "a PEM private key";
  static const std::regex key_line("[A-Za-z0-9+/]{211}=");
  for (std::sregex_iterator it(text.begin(), text.end(), key_line), end; it != end; ++it) {
    if (is_minisign_secret_key(it->str())) return "a minisign secret key";
  }
  return {};
}

TEST(SecretScan, FindsTheTestsOwnSecretKeysAndNotTheirPublicHalves) {
  for (const char* name : {"update", "other"}) {
    std::string secret = read_file_text(test_update_key(std::string(name) + ".key")).value();
    EXPECT_EQ(secret_in("some text\n" + secret), "a minisign secret key") << name;
    EXPECT_EQ(secret_in(read_file_text(test_update_key(std::string(name) + ".pub")).value()), "");
  }
  EXPECT_EQ(secret_in("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"),
            "a PEM private key");
  EXPECT_EQ(secret_in("a test that names -----BEGIN PRIVATE KEY----- in a string"), "");
}

// Folders that are not the repository's own: version control, packages, and build trees
// (which hold the keys made for the tests).
bool skipped_folder(const fs::path& dir) {
  std::string name = dir.filename().string();
  std::error_code ec;
  return name == ".git" || name == "node_modules" || fs::exists(dir / "CMakeCache.txt", ec);
}

TEST(Repository, HoldsNoSecretKey) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(TOVU_SOURCE_DIR, ec), end;
  ASSERT_FALSE(ec);
  for (; it != end; it.increment(ec)) {
    ASSERT_FALSE(ec) << ec.message();
    if (it->is_symlink(ec)) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) {
      if (skipped_folder(it->path())) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec) || it->file_size(ec) > (8u << 20)) continue;
    std::string why = secret_in(read_file_text(it->path()).value_or(""));
    if (!why.empty()) found.push_back(it->path().string() + ": " + why);
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// Whether the file holds any of `needles`, read in pieces that overlap by the longest one.
std::vector<std::string> found_in_file(const fs::path& path, const std::vector<std::string>& needles) {
  size_t overlap = 0;
  for (const auto& needle : needles) overlap = std::max(overlap, needle.size());
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> found;
  std::string window;
  std::vector<char> piece(4u << 20);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    window.append(piece.data(), static_cast<size_t>(in.gcount()));
    for (const auto& needle : needles) {
      if (window.find(needle) != std::string::npos &&
          std::find(found.begin(), found.end(), needle) == found.end()) {
        found.push_back(needle);
      }
    }
    if (window.size() > overlap) window.erase(0, window.size() - overlap);
  }
  return found;
}

TEST(ReleasePrograms, HoldNoTestHookAndNoTestKey) {
  std::string pub = read_file_text(test_update_key("update.pub")).value();
  std::string key_line = pub.substr(pub.find('\n') + 1, 56);
  const std::vector<std::string> needles = {"TOVU_TEST_", "TOVU_STANDIN_", key_line,
                                            testing::base64(pub)};
  std::vector<std::string> programs = {TOVU_DESKTOP_EXE};
  if (std::string window = TOVU_WINDOW_EXE; !window.empty()) programs.push_back(window);
  if (std::string engine = TOVU_INSTALLED_ENGINE_EXE; !engine.empty()) programs.push_back(engine);
  for (const auto& program : programs) {
    EXPECT_EQ(found_in_file(program, needles), std::vector<std::string>{}) << program;
  }
  // The scan itself finds what it looks for.
  testing::TempDir dir;
  testing::write_file(dir.path() / "seam", "\x7f" "ELF..." + key_line + "...");
  EXPECT_EQ(found_in_file(dir.path() / "seam", needles), std::vector<std::string>{key_line});
}

}  // namespace
}  // namespace tovu
