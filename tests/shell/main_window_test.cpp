#include "shell/main_window.hpp"

#include <gtest/gtest.h>

namespace tovu::shell {
namespace {

TEST(OwnPage, OnlyOurOwnPageMayBeShown) {
  struct Case {
    const char* url;
    bool own;
  };
  // Scheme and host alone don't decide it: the /local/ address shares both with the page and is
  // still refused, as is the page's own path once a user name or port is added.
  for (const Case& c : std::vector<Case>{
           {"app://tovu/index.html", true},
           {"app://tovu/", true},
           {"app://tovu/index.html#/settings", true},
           {"app://tovu/local/home/ann/Videos/Tovu/cut.mp4", false},
           {"app://other/index.html", false},
           {"app://user@tovu/index.html", false},
           {"app://tovu:8080/index.html", false},
           {"http://127.0.0.1:8123/", false},
           {"https://tovu/index.html", false},
           {"file:///etc/hostname", false},
           {"data:text/html,<script>1</script>", false},
           {"about:blank", false},
           {"javascript:alert(1)", false},
       }) {
    EXPECT_EQ(is_own_page(QUrl(QString::fromUtf8(c.url))), c.own) << c.url;
  }
}

}  // namespace
}  // namespace tovu::shell
