/*
 * Reads a minisign public key and decides whether a signature file made with it fits the data. The
 * key and both signatures arrive as base64, are decoded through libsodium and are checked for
 * exact length before their bytes are used by position. An empty answer means failure from the
 * readers but success from check_minisign, so callers must not mix the two up.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "lib/text.hpp"

namespace tovu {
namespace {

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  auto decoded = decode_base64(text);
  if (!decoded) return std::nullopt;
  return std::vector<unsigned char>(decoded->begin(), decoded->end());
}

// The lines of a text, each without its line end (CRLF or LF).
std::vector<std::string> lines_of(std::string_view text) {
  // Blank lines are kept, since callers go by position, but a final line end adds no line:
  // "a\nb\n" gives two.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// sodium_init answers 1 when it has already run, so calling this before each use is fine; only a
// negative answer is a failure.
bool ready() { return sodium_init() >= 0; }

}  // namespace

std::optional<std::string> decode_base64(std::string_view text, const char* ignore) {
  if (!ready()) return std::nullopt;
  // Four characters make three bytes, and the extra three cover a leftover group: 56 characters
  // get 45 bytes of room and fill 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a foreign character and still reports success, so the
  // end must also be the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), ignore, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::optional<MinisignKey> read_minisign_key(std::string_view text) {
  std::string trimmed = trim(text);
  std::string file = trimmed;
  // The configuration's form: the base64 of the whole two-line file.
  if (trimmed.find('\n') == std::string::npos && trimmed.size() > 56) {
    // A key line is 42 bytes, or 56 characters in base64, so a longer single line is taken as the
    // wrapped file.
    auto decoded = from_base64(trimmed);
    if (!decoded) return std::nullopt;
    file.assign(decoded->begin(), decoded->end());
  }
  auto lines = lines_of(file);
  std::string key_line;
  if (lines.size() == 1) {
    key_line = trim(lines[0]);
  } else if (lines.size() >= 2 && lines[0].starts_with("untrusted comment:")) {
    key_line = trim(lines[1]);
  } else {
    return std::nullopt;
  }
  auto raw = from_base64(key_line);
  // Two bytes of algorithm, eight of key id and 32 of key make 42; the copies below rely on that
  // length.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

std::optional<std::string> check_minisign(std::string_view data, std::string_view signature_file,
                                          const MinisignKey& key) {
  // A library that won't start refuses the update instead of letting it through unchecked.
  if (!ready()) return std::string(kBadSignature);
  auto lines = lines_of(signature_file);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with("trusted comment: ")) {
    return std::string(kUnreadableSignature);
  }
  auto signature = from_base64(trim(lines[1]));
  auto global = from_base64(trim(lines[3]));
  // The signature line holds 2 + 8 + 64 bytes, the global one a bare 64-byte signature.
  if (!signature || signature->size() != 74 || !global ||
      global->size() != crypto_sign_BYTES) {
    return std::string(kUnreadableSignature);
  }
  bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
  if (!prehashed && !legacy) return std::string(kUnreadableSignature);
  // The id only tells a foreign key from a damaged file; the proof is the verification below.
  if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) {
    return std::string(kUntrustedKey);
  }
  const unsigned char* sig = signature->data() + 10;
  int checked;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(sig, digest, sizeof digest, key.public_key.data());
  } else {
    checked = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()),
                                          data.size(), key.public_key.data());
  }
  if (checked != 0) return std::string(kBadSignature);
  // The global signature covers the signature and the trusted comment's text.
  std::string_view comment = std::string_view(lines[2]).substr(std::strlen("trusted comment: "));
  // Covers the 64 signature bytes without algorithm and id, then the comment without its prefix,
  // so an altered trusted comment is refused even when the data matches.
  std::vector<unsigned char> covered(sig, sig + crypto_sign_BYTES);
  covered.insert(covered.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(),
                                  key.public_key.data()) != 0) {
    return std::string(kBadSignature);
  }
  return std::nullopt;
}

}  // namespace tovu
