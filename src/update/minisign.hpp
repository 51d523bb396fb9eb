#pragma once
// Signatures in minisign's format, checked with libsodium (Ed25519): the prehashed form "ED"
// (the signature covers the BLAKE2b-512 of the file) and the legacy form "Ed" (it covers the
// file itself), each with the global signature over the signature and its trusted comment.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tovu {

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
};

// Standard base64 (with padding) decoded, skipping the characters of `ignore`; none when it is
// not base64.
std::optional<std::string> decode_base64(std::string_view text, const char* ignore = nullptr);

// The key from a minisign public-key file (its comment line and key line), from the base64
// of that whole file as the app's configuration holds it, or from the key line alone.
std::optional<MinisignKey> read_minisign_key(std::string_view text);

// None when `signature_file` (the text of a .minisig file) is a good signature of `data` by
// `key`; else why not, as one sentence for the user.
std::optional<std::string> check_minisign(std::string_view data, std::string_view signature_file,
                                          const MinisignKey& key);

inline constexpr const char* kUnreadableSignature = "The update's signature could not be read.";
inline constexpr const char* kUntrustedKey =
    "The update was signed with a key this app does not trust.";
inline constexpr const char* kBadSignature =
    "The update's signature does not match the update, so it was not installed.";

}  // namespace tovu
