#pragma once
// Packages signed by Debian's minisign with the tests' own key pairs, made when the build is
// configured (<build>/test-update-keys: "update", the one the tests' window trusts, and
// "other", which nothing trusts). No secret key is ever kept in the repository.
#include <sodium.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/child_process.hpp"
#include "lib/files.hpp"

namespace tovu::testing {

inline std::filesystem::path test_update_key(const std::string& name) {
  return std::filesystem::path(TOVU_TEST_UPDATE_KEYS) / name;
}

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), 0);
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// The .minisig text of `file`, signed with <key>.key.
inline std::string minisign_sign(const std::filesystem::path& file, const std::string& key,
                                 bool legacy = false,
                                 const std::string& trusted = "timestamp:1 file:package") {
  ChildSpec spec;
  spec.argv = {"minisign", "-S", "-s", test_update_key(key + ".key").string(), "-t", trusted,
               "-x", file.string() + ".minisig", "-m", file.string()};
  if (legacy) spec.argv.insert(spec.argv.begin() + 1, "-l");
  spec.search_path = true;
  auto done = run_to_end(spec, std::chrono::seconds(20));
  if (!done.status.success()) throw std::runtime_error("minisign failed: " + done.err);
  return read_file_text(file.string() + ".minisig").value();
}

}  // namespace tovu::testing
