#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "lib/files.hpp"
#include "support/temp_env.hpp"
#include "update/signing.hpp"

namespace tovu {
namespace {
using testing::minisign_sign;
using testing::test_update_key;

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = dir_.path() / "package.tar.gz";
    ASSERT_FALSE(write_file_atomically(package_, data_));
    auto file = read_file_text(test_update_key("update.pub"));
    ASSERT_TRUE(file);
    auto read = read_minisign_key(*file);
    ASSERT_TRUE(read);
    key_ = *read;
  }
  testing::TempDir dir_;
  std::filesystem::path package_;
  std::string data_ = std::string("a package\n") + std::string(5000, 'x');
  MinisignKey key_;
};

TEST_F(Minisign, BothFormsSignedByMinisignVerify) {
  EXPECT_EQ(check_minisign(data_, minisign_sign(package_, "update"), key_), std::nullopt);
  EXPECT_EQ(check_minisign(data_, minisign_sign(package_, "update", true), key_), std::nullopt);
}

TEST_F(Minisign, TheConfiguredBase64FormAndTheKeyLineGiveTheSameKey) {
  std::string file = read_file_text(test_update_key("update.pub")).value();
  std::string encoded = testing::base64(file);
  EXPECT_EQ(encoded.size(), 152u);
  auto from_config = read_minisign_key(encoded);
  auto from_line = read_minisign_key(file.substr(file.find('\n') + 1));
  ASSERT_TRUE(from_config && from_line);
  EXPECT_EQ(from_config->public_key, key_.public_key);
  EXPECT_EQ(from_line->key_id, key_.key_id);
  for (const char* bad : {"", "not base64 at all!", "untrusted comment: x\nRWQ=\n", "\0\n"}) {
    EXPECT_FALSE(read_minisign_key(bad)) << bad;
  }
}

TEST_F(Minisign, RefusesWhatWasNotSignedByTheTrustedKeyAsItStands) {
  std::string good = minisign_sign(package_, "update");
  auto line = [&](const std::string& text, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return std::pair{start, text.find('\n', start)};
  };
  // A byte of the signature itself changed. The character is taken from the middle of the
  // line: the last one before the padding also holds bits that must be zero, so changing it
  // can make the line unreadable instead of wrong, depending on the key.
  std::string wrong_signature = good;
  auto [sig_start, sig_end] = line(good, 1);
  ASSERT_GT(sig_end - sig_start, 40u);
  char& c = wrong_signature[sig_start + 20];
  c = c == 'A' ? 'B' : 'A';
  // The trusted comment changed.
  std::string tampered_comment = good;
  auto [comment_start, comment_end] = line(good, 2);
  tampered_comment.replace(comment_start, comment_end - comment_start,
                           "trusted comment: timestamp:2 file:package");
  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::optional<std::string> refusal;
  } cases[] = {
      {"wrong signature", data_, wrong_signature, kBadSignature},
      {"other key", data_, minisign_sign(package_, "other"), kUntrustedKey},
      {"tampered file", data_ + " ", good, kBadSignature},
      {"tampered trusted comment", data_, tampered_comment, kBadSignature},
      {"not a signature", data_, "hello", kUnreadableSignature},
      {"no global signature", data_, good.substr(0, comment_end), kUnreadableSignature},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_minisign(c.data, c.signature, key_), c.refusal) << c.name;
  }
}

}  // namespace
}  // namespace tovu
