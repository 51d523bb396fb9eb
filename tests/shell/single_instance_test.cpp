#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_env.hpp"

namespace tovu::shell {
namespace {

int connect_to(const QString& key) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", key.toLocal8Bit().constData());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs `start` on a thread of its own while this thread's event loop serves the listener.
template <typename Start>
void while_served(Start start) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    start();
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  other.join();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The event loop that serves the listener, and the socket name of a data folder of the test's own.
class HandOver : public ::testing::Test {
 protected:
  int argc_ = 1;
  char name_[12] = "shell_tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  testing::TempDir dir_;
  const QString key = instance_key(QString::fromStdString(dir_.path().string()));
};

TEST_F(HandOver, ASecondStartHandsOverToTheFirst) {
  EXPECT_NE(key, instance_key("/some/other/folder"));

  // Nobody runs yet: the first start takes over.
  EXPECT_FALSE(SingleInstance(key).hand_over_to_running());
  SingleInstance first(key);
  int focused = 0;
  std::vector<QStringList> opened;
  ASSERT_TRUE(first.listen([&](const QStringList& files) {
    ++focused;
    opened.push_back(files);
  }));
  // Only this user can reach it.
  struct stat info {};
  ASSERT_EQ(::stat(key.toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Someone who connects and says nothing holds up neither the window nor a later start.
  int silent = connect_to(key);
  ASSERT_GE(silent, 0);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  bool handed = false;
  while_served([&] { handed = SingleInstance(key).hand_over_to_running(); });
  EXPECT_TRUE(handed);
  EXPECT_EQ(focused, 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].isEmpty());

  // A start with files hands them over, a name with a line break and a space included.
  const QStringList files{"/videos/lake swim.mp4", "/videos/two\nlines.mov"};
  while_served([&] { handed = SingleInstance(key).hand_over_to_running(files); });
  EXPECT_TRUE(handed);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], files);
  ::close(silent);

  // What a hand-over says by hand: the window comes forward every time, and takes only
  // absolute paths from a whole message within the size a hand-over may have.
  using namespace std::string_literals;
  struct Said {
    const char* name;
    std::string bytes;
    bool close_after;
    QStringList files;
  };
  const std::vector<Said> cases{
      {"a plain focus, the sender waiting", "focus\n", false, {}},
      {"relative and empty names left out", "open\nrel.mp4\0\0/a/b.mp4\0"s, true, {"/a/b.mp4"}},
      {"a name cut short", "open\n/a/b.mp4\0/a/c.m"s, true, {"/a/b.mp4"}},
      {"not a message", "hello", true, {}},
      {"too long", "open\n/" + std::string(2 << 20, 'x'), true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = opened.size();
    while_served([&] {
      int fd = connect_to(key);
      ASSERT_GE(fd, 0);
      size_t sent = 0;
      while (sent < c.bytes.size()) {
        ssize_t n = ::send(fd, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      if (c.close_after) ::shutdown(fd, SHUT_WR);
      char answer[8];
      EXPECT_GT(::recv(fd, answer, sizeof(answer), 0), 0);
      ::close(fd);
    });
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_EQ(opened.back(), c.files);
  }

  // A socket left behind by an instance that is gone does not stop the next one.
  first.close();
  testing::write_file(key.toStdString(), "");
  SingleInstance again(key);
  EXPECT_TRUE(again.listen([](const QStringList&) {}));
}

TEST_F(HandOver, ALaterStartsFilesReachThePageAsOpenedFilesNotAsADrop) {
  SingleInstance first(key);
  int forward = 0;
  std::vector<std::pair<std::string, Json>> sent;
  ASSERT_TRUE(first.listen(take_later_starts(
      [&] { ++forward; },
      [&](const std::string& event, const Json& payload) { sent.emplace_back(event, payload); })));

  // A start without files only brings the window forward.
  while_served([&] { EXPECT_TRUE(SingleInstance(key).hand_over_to_running()); });
  EXPECT_EQ(forward, 1);
  EXPECT_TRUE(sent.empty());

  while_served([&] {
    EXPECT_TRUE(SingleInstance(key).hand_over_to_running({"/videos/lake swim.mp4", "/videos/é.mov"}));
  });
  EXPECT_EQ(forward, 2);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "tovu://opened-files");
  EXPECT_EQ(sent[0].second, (Json{{"paths", {"/videos/lake swim.mp4", "/videos/é.mov"}}}));
}

TEST(SingleInstance, TheFilesOfAStartAreItsArgumentsAsAbsolutePaths) {
  std::string here = QDir::currentPath().toStdString();
  std::vector<std::string> args{"tovu-desktop", "clip.mp4",  "--some-option", "/v/../v/a b.mov",
                                "file:///v/lake%20swim.mp4", "https://example.com/x.mp4", ""};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  QStringList files = files_from_arguments(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(files, (QStringList{QString::fromStdString(here + "/clip.mp4"), "/v/a b.mov",
                                "/v/lake swim.mp4"}));
}

}  // namespace
}  // namespace tovu::shell
