#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "support/temp_env.hpp"

namespace tovu::shell {
namespace {

TEST(SingleInstance, ASecondStartHandsOverToTheFirst) {
  int argc = 1;
  char name[] = "shell_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  testing::TempDir dir;
  QString key = instance_key(QString::fromStdString(dir.path().string()));
  EXPECT_NE(key, instance_key("/some/other/folder"));

  // Nobody runs yet: the first start takes over.
  EXPECT_FALSE(SingleInstance(key).hand_over_to_running());
  SingleInstance first(key);
  int focused = 0;
  ASSERT_TRUE(first.listen([&] { ++focused; }));
  // Only this user can reach it.
  struct stat info {};
  ASSERT_EQ(::stat(key.toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Someone who connects and says nothing holds up neither the window nor a later start.
  int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", key.toLocal8Bit().constData());
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  std::atomic<int> handed{-1};
  std::thread second([&] { handed = SingleInstance(key).hand_over_to_running() ? 1 : 0; });
  QElapsedTimer timer;
  timer.start();
  while (handed < 0 && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  second.join();
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(focused, 1);
  ::close(silent);

  // A socket left behind by an instance that is gone does not stop the next one.
  first.close();
  testing::write_file(key.toStdString(), "");
  SingleInstance again(key);
  EXPECT_TRUE(again.listen([] {}));
}

}  // namespace
}  // namespace tovu::shell
