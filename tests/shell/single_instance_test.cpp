#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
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

  std::atomic<int> handed{-1};
  std::thread second([&] { handed = SingleInstance(key).hand_over_to_running() ? 1 : 0; });
  QElapsedTimer timer;
  timer.start();
  while (handed < 0 && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  second.join();
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(focused, 1);

  // A socket left behind by an instance that is gone does not stop the next one.
  first.close();
  testing::write_file(key.toStdString(), "");
  SingleInstance again(key);
  EXPECT_TRUE(again.listen([] {}));
}

}  // namespace
}  // namespace tovu::shell
