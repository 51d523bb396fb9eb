#include "shell/single_instance.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/quit_signals.hpp"
#include "support/temp_env.hpp"

// A path as a test failure shows it: as text, and only its start when it is long.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.left(60).toStdString() << (text.size() > 60 ? "…" : "") << '"';
}
QT_END_NAMESPACE

namespace tovu::shell {
namespace {

// How a start's hand-over went (the fixture below is named for the hand-over too).
using Went = tovu::shell::HandOver;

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

// A start made by hand that has connected and said `list`, and waits on answers a bounded
// time; -1 when it could not say it.
int start_saying(const QString& key, const std::string& list) {
  int fd = connect_to(key);
  if (fd < 0) return -1;
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::send(fd, list.data(), list.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(list.size())) {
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

// The names of `count` files, each `length` bytes long.
QStringList long_names(int count, int length) {
  QStringList files;
  for (int i = 0; i < count; ++i) {
    QString name = QString("/videos/%1-").arg(i);
    files.push_back(name + QString(length - name.size(), u'x'));
  }
  return files;
}

// A real start handing over once the window serves again: whatever the window took before it
// has been taken by the time this one is.
void hand_over_after(const QString& key, const QStringList& files) {
  while_served([&] { EXPECT_EQ(SingleInstance(key).hand_over_to_running(files), Went::Taken); });
}

TEST_F(HandOver, ASecondStartHandsOverToTheFirst) {
  EXPECT_NE(key, instance_key("/some/other/folder"));

  // Nobody runs yet: the first start takes over.
  EXPECT_EQ(SingleInstance(key).hand_over_to_running(), Went::First);
  SingleInstance first(key);
  int focused = 0;
  std::vector<QStringList> opened;
  ASSERT_TRUE(first.listen([&](const QStringList& files, const QString&) {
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
  while_served([&] { handed = SingleInstance(key).hand_over_to_running() == Went::Taken; });
  EXPECT_TRUE(handed);
  EXPECT_EQ(focused, 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].isEmpty());

  // A start with files hands them over, a name with a line break and a space included.
  const QStringList files{"/videos/lake swim.mp4", "/videos/two\nlines.mov"};
  while_served(
      [&] { handed = SingleInstance(key).hand_over_to_running(files) == Went::Taken; });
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
  EXPECT_TRUE(again.listen([](const QStringList&, const QString&) {}));
}

TEST_F(HandOver, OfTwoStartsAtTheSameMomentOnlyOneIsFirst) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    SingleInstance one(key), two(key);
    std::atomic<int> answered{0};
    std::atomic<bool> handed[2] = {false, false};
    std::atomic<bool> done[2] = {false, false};
    std::atomic<bool> go{false};
    auto start = [&](SingleInstance& start, int which) {
      while (!go) std::this_thread::yield();
      handed[which] = start.hand_over_to_running({"/videos/a.mp4"}) == Went::Taken;
      done[which] = true;
      ++answered;
    };
    std::thread first(start, std::ref(one), 0), second(start, std::ref(two), 1);
    go = true;
    // Whichever is first serves the other once it has said so.
    int heard = 0;
    bool serving = false;
    QElapsedTimer timer;
    timer.start();
    while (answered < 2 && timer.elapsed() < 10000) {
      for (int which : {0, 1}) {
        SingleInstance& start = which == 0 ? one : two;
        if (!serving && done[which] && !handed[which]) {
          serving = start.listen([&](const QStringList&, const QString&) { ++heard; });
        }
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    first.join();
    second.join();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_NE(handed[0].load(), handed[1].load()) << "exactly one start opens a window";
    EXPECT_EQ(heard, 1);
  }
}

TEST_F(HandOver, SilentStartsAreLetGoSoonAndOnlySoManyAreHeld) {
  SingleInstance first(key, std::chrono::milliseconds(300));
  int heard = 0;
  ASSERT_TRUE(first.listen([&](const QStringList&, const QString&) { ++heard; }));
  std::vector<int> silent;
  for (int i = 0; i < kMostWaitingStarts * 3; ++i) {
    int fd = connect_to(key);
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
    QCoreApplication::processEvents();  // the window accepts as they come
  }
  auto let_go = [&] {
    int count = 0;
    for (int fd : silent) {
      pollfd one{fd, POLLIN, 0};
      char byte;
      if (::poll(&one, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++count;
    }
    return count;
  };
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_GE(let_go(), kMostWaitingStarts * 2) << "no more than the cap are held";
  QElapsedTimer timer;
  timer.start();
  while (let_go() < static_cast<int>(silent.size()) && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(let_go(), static_cast<int>(silent.size())) << "the silent ones are let go";
  for (int fd : silent) ::close(fd);

  // A real start is heard afterwards.
  while_served([&] { EXPECT_EQ(SingleInstance(key).hand_over_to_running(), Went::Taken); });
  EXPECT_EQ(heard, 1);
}

// A window whose hand-over slots are all held lets the next start go unheard: that start
// learns its files were not taken.
TEST_F(HandOver, AStartTheWindowLetsGoUnheardKnowsItsFilesWereNotTaken) {
  SingleInstance first(key);
  int heard = 0;
  ASSERT_TRUE(first.listen([&](const QStringList&, const QString&) { ++heard; }));
  std::vector<int> silent;
  for (int i = 0; i < kMostWaitingStarts; ++i) {
    silent.push_back(connect_to(key));
    ASSERT_GE(silent.back(), 0);
    QCoreApplication::processEvents();  // the window accepts as they come
  }
  Went went = Went::First;
  while_served([&] { went = SingleInstance(key).hand_over_to_running({"/videos/a.mp4"}); });
  EXPECT_EQ(went, Went::Unheard);
  EXPECT_EQ(heard, 0);

  for (int fd : silent) ::close(fd);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  while_served([&] { went = SingleInstance(key).hand_over_to_running({"/videos/a.mp4"}); });
  EXPECT_EQ(went, Went::Taken);
  EXPECT_EQ(heard, 1);
}

// A runtime folder deeper than a socket's address can name: the lock is taken all the same,
// and a later start hands over through a short name of the same socket.
TEST_F(HandOver, ALongRuntimeFolderStillGuardsAndHandsOver) {
  testing::ScopedEnv env;
  const std::filesystem::path runtime = dir_.path() / std::string(100, 'r') / "run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  env.set("XDG_RUNTIME_DIR", runtime.string());
  const QString deep = instance_key("/data/folder");
  ASSERT_EQ(QFileInfo(deep).absolutePath().toStdString(), runtime.string());
  ASSERT_GT(deep.toUtf8().size(), 108);

  SingleInstance first(deep);
  EXPECT_EQ(first.hand_over_to_running(), Went::First);
  std::vector<QStringList> opened;
  ASSERT_TRUE(first.listen([&](const QStringList& files, const QString&) { opened.push_back(files); }));
  struct stat info {};
  ASSERT_EQ(::stat(deep.toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Went went = Went::First;
  while_served([&] { went = SingleInstance(deep).hand_over_to_running({"/videos/a.mp4"}); });
  EXPECT_EQ(went, Went::Taken);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QStringList{"/videos/a.mp4"});

  // Where no socket answers while the lock is held, a later start opens no second window.
  first.close();
  const int held = ::open((deep + ".lock").toLocal8Bit().constData(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(SingleInstance(deep).hand_over_to_running(), Went::Unheard);
  ::close(held);
  EXPECT_EQ(SingleInstance(deep).hand_over_to_running(), Went::First);
}

// A socket in the test's own folder that a child of this test, as another user, reaches:
// it is made here as root, then takes that user's identity.
class OtherUser : public HandOver {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  }
  const std::string shared_key = (dir_.path() / "tovu.sock").string();
};

// What another user's program hears when it listens where a start looks for the window.
TEST_F(OtherUser, AStartNeverHandsOverToAnotherUsersSocket) {
  const std::string& key = shared_key;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // Holds the lock, so the start cannot be first, and listens as another user.
    int lock = ::open((key + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", key.c_str());
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(key.c_str(), 0777) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
        ::listen(fd, 4) != 0) {
      ::_exit(2);
    }
    (void)!::write(report[1], "L", 1);
    long total = 0;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 8000) == 1) {
      int peer = ::accept(fd, nullptr, nullptr);
      char bytes[4096];
      pollfd said{peer, POLLIN, 0};
      while (::poll(&said, 1, 2000) == 1) {
        ssize_t n = ::recv(peer, bytes, sizeof bytes, 0);
        if (n <= 0) break;
        total += n;
      }
    }
    (void)!::write(report[1], &total, sizeof total);
    ::_exit(0);
  }
  ::close(report[1]);
  char listening = 0;
  ASSERT_EQ(::read(report[0], &listening, 1), 1);
  EXPECT_EQ(
      SingleInstance(QString::fromStdString(key)).hand_over_to_running({"/videos/private.mp4"}),
      Went::Unheard);
  long heard = -1;
  EXPECT_EQ(::read(report[0], &heard, sizeof heard), static_cast<ssize_t>(sizeof heard));
  EXPECT_EQ(heard, 0) << "the other user heard nothing of this start";
  ::close(report[0]);
  int status = 0;
  ::waitpid(other, &status, 0);
}

// Another user's program that reaches the window's socket (made reachable here on purpose)
// is let go unheard.
TEST_F(OtherUser, TheWindowHearsNoStartOfAnotherUser) {
  ::chmod(dir_.path().c_str(), 0755);
  const std::string& key = shared_key;
  SingleInstance window(QString::fromStdString(key));
  int heard = 0;
  ASSERT_TRUE(window.listen([&](const QStringList&, const QString&) { ++heard; }));
  ASSERT_EQ(::chmod(key.c_str(), 0777), 0);
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = connect_to(QString::fromStdString(key));
    if (fd < 0) ::_exit(3);
    static const char kSaid[] = "open\n/videos/a.mp4";
    (void)!::send(fd, kSaid, sizeof kSaid, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char answer[8];
    pollfd waiting{fd, POLLIN, 0};
    // Let go without an answer: the window closes its side at once.
    ::_exit(::poll(&waiting, 1, 5000) == 1 && ::recv(fd, answer, sizeof answer, 0) <= 0 ? 0 : 4);
  }
  int status = -1;
  QElapsedTimer timer;
  timer.start();
  while (::waitpid(other, &status, WNOHANG) == 0 && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(heard, 0);
}

// The socket's folder: the runtime folder, else one of this user's own in the temporary
// folder, never a folder someone else made or could change.
TEST(SingleInstance, TheSocketLivesWhereOnlyThisUserCanReach) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  const std::string tmp = (dir.path() / "tmp").string();
  ::mkdir(tmp.c_str(), 01777);
  ::chmod(tmp.c_str(), 01777);
  env.set("TMPDIR", tmp);
  const std::string ours = tmp + "/tovu-" + std::to_string(::getuid());
  const std::string runtime = (dir.path() / "run").string();
  ::mkdir(runtime.c_str(), 0700);
  const std::string loose_runtime = (dir.path() / "loose-run").string();
  ::mkdir(loose_runtime.c_str(), 0700);
  ::chmod(loose_runtime.c_str(), 0755);

  struct Case {
    const char* name;
    std::optional<std::string> runtime;
    std::function<void()> before;  // what is at the temporary folder's name beforehand
    std::string folder;            // where the socket goes; empty for no guard at all
  };
  const std::string elsewhere = (dir.path() / "elsewhere").string();
  std::vector<Case> cases{
      {"the runtime folder", runtime, [] {}, runtime},
      {"no runtime folder: a private one made", std::nullopt, [] {}, ours},
      {"a runtime folder others may enter", loose_runtime, [] {}, ours},
      {"the private folder made before is used again", std::nullopt,
       [&] { ::mkdir(ours.c_str(), 0700); }, ours},
      {"one others may enter is not", std::nullopt,
       [&] {
         ::mkdir(ours.c_str(), 0700);
         ::chmod(ours.c_str(), 0777);
       },
       ""},
      {"nor a link, even to a private folder", std::nullopt,
       [&] {
         ::mkdir(elsewhere.c_str(), 0700);
         (void)!::symlink(elsewhere.c_str(), ours.c_str());
       },
       ""},
  };
  if (::geteuid() == 0) {
    cases.push_back({"nor another user's", std::nullopt,
                     [&] {
                       ::mkdir(ours.c_str(), 0700);
                       (void)!::chown(ours.c_str(), ::getuid() + 1, ::getgid());
                     },
                     ""});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(ours);
    if (c.runtime) {
      env.set("XDG_RUNTIME_DIR", *c.runtime);
    } else {
      env.unset("XDG_RUNTIME_DIR");
    }
    c.before();
    const QString key = instance_key("/data/folder");
    if (c.folder.empty()) {
      EXPECT_TRUE(key.isEmpty()) << key.toStdString();
      continue;
    }
    EXPECT_EQ(QFileInfo(key).absolutePath().toStdString(), c.folder);
    struct stat info {};
    ASSERT_EQ(::lstat(c.folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
  }
}

TEST_F(HandOver, ASignalToEndQuitsTheEventLoopSoTheSocketGoes) {
  auto first = std::make_unique<SingleInstance>(key);
  ASSERT_TRUE(first->listen([](const QStringList&, const QString&) {}));
  quit_on_termination_signals();
  QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(3); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  first.reset();  // as the window's start-up does once its event loop has ended
  EXPECT_FALSE(QFileInfo::exists(key));
}

TEST_F(HandOver, ALaterStartsFilesReachThePageAsOpenedFilesNotAsADrop) {
  SingleInstance first(key);
  int forward = 0;
  std::vector<std::pair<std::string, Json>> sent;
  FilesForPage files([&](const std::string& event, const Json& payload) {
    sent.emplace_back(event, payload);
  });
  ASSERT_TRUE(first.listen(take_later_starts([&](const QString&) { ++forward; }, files)));
  files.hand({"/videos/given to the first.mp4"});
  EXPECT_EQ(files.take(), QStringList{"/videos/given to the first.mp4"});

  // A start without files only brings the window forward.
  while_served([&] { EXPECT_EQ(SingleInstance(key).hand_over_to_running(), Went::Taken); });
  EXPECT_EQ(forward, 1);
  EXPECT_TRUE(sent.empty());

  while_served([&] {
    EXPECT_EQ(
        SingleInstance(key).hand_over_to_running({"/videos/lake swim.mp4", "/videos/é.mov"}),
        Went::Taken);
  });
  EXPECT_EQ(forward, 2);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "tovu://opened-files");
  EXPECT_EQ(sent[0].second, (Json{{"paths", {"/videos/lake swim.mp4", "/videos/é.mov"}}}));
  EXPECT_TRUE(files.take().isEmpty());
}

// A later start that comes while the window's page is still starting: its event would find
// nobody listening, so its files wait with the first start's own until the page asks.
TEST_F(HandOver, FilesHandedOverBeforeThePageAsksWaitForIt) {
  SingleInstance first(key);
  std::vector<Json> sent;
  FilesForPage files([&](const std::string&, const Json& payload) { sent.push_back(payload); });
  files.hand({"/videos/first.mp4"});
  ASSERT_TRUE(first.listen(take_later_starts([](const QString&) {}, files)));
  while_served([&] {
    EXPECT_EQ(SingleInstance(key).hand_over_to_running({"/videos/second.mp4", "/videos/third.mov"}),
              Went::Taken);
  });
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(files.take(),
            (QStringList{"/videos/first.mp4", "/videos/second.mp4", "/videos/third.mov"}));
  EXPECT_TRUE(files.take().isEmpty()) << "taken once";

  files.hand({"/videos/later.mp4"});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Json{{"paths", {"/videos/later.mp4"}}}));
}

// A hand-over carries only so many files, and so many bytes: a start whose files did not all
// fit knows how many were left out, and the window has the rest.
TEST_F(HandOver, AHandOverCutShortSaysHowManyFilesWereLeftOut) {
  SingleInstance first(key);
  std::vector<QStringList> heard;
  ASSERT_TRUE(first.listen([&](const QStringList& files, const QString&) { heard.push_back(files); }));
  struct Case {
    const char* name;
    int count;
    int length;  // of each name
  };
  for (const Case& c : {Case{"one more than a hand-over holds", 1001, 20},
                        Case{"names longer than a hand-over holds", 300, 3900}}) {
    SCOPED_TRACE(c.name);
    const QStringList files = long_names(c.count, c.length);
    heard.clear();
    Went went = Went::First;
    qsizetype left_out = 0;
    while_served([&] {
      SingleInstance later(key);
      went = later.hand_over_to_running(files);
      left_out = later.files_left_out();
    });
    EXPECT_EQ(went, Went::TakenInPart);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_GT(left_out, 0);
    EXPECT_EQ(heard[0].size() + left_out, c.count);
    EXPECT_EQ(heard[0], files.mid(0, heard[0].size()));
  }

  EXPECT_EQ(files_left_out_text(1),
            "Tovu is already open, but its window didn't take 1 of these files; open it from "
            "there.");
  EXPECT_EQ(files_left_out_text(35),
            "Tovu is already open, but its window didn't take 35 of these files; open them from "
            "there.");
}

// A window that has stopped accepting (stopped by a signal, say) with its queue of starts
// full: a later start is refused at once by the system, so it tries again until its time is
// up and ends unheard, never waiting on the window for good.
TEST_F(HandOver, AStartFacingAFullQueueEndsUnheardInItsTime) {
  SingleInstance first(key);
  ASSERT_TRUE(first.listen([](const QStringList&, const QString&) {}));
  // The window's loop is not run here, so nothing is accepted: fill its queue.
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", key.toLocal8Bit().constData());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_LT(queued.size(), 64u) << "the queue never filled";

  std::atomic<bool> done{false};
  Went went = Went::First;
  std::thread later([&] {
    went = SingleInstance(key).hand_over_to_running({"/videos/a.mp4"});
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool ended = done;
  // A start still waiting is freed by the window going away, so the test itself ends.
  if (!ended) first.close();
  later.join();
  for (int fd : queued) ::close(fd);
  EXPECT_TRUE(ended) << "the start waited on the window";
  EXPECT_EQ(went, Went::Unheard);
}

// The time a start has is for its whole hand-over: a window that stopped reading (stopped by a
// signal, say) holds a start sending a mebibyte of names no longer than that, and, reading
// again, opens none of the names the start gave up on.
TEST_F(HandOver, AWindowThatStoppedReadingHoldsALongHandOverNoLongerThanItsTime) {
  SingleInstance first(key);
  std::vector<QStringList> heard;
  ASSERT_TRUE(first.listen([&](const QStringList& files, const QString&) { heard.push_back(files); }));
  // 1,000 names of 1,040 bytes: all of them fit in a hand-over, but not in the socket.
  const QStringList files = long_names(1000, 1040);
  constexpr std::chrono::milliseconds kLimit{2000};
  QElapsedTimer took;
  took.start();
  // The window's loop is not run meanwhile, so it reads nothing.
  EXPECT_EQ(SingleInstance(key, kHandOverIdleLimit, kLimit).hand_over_to_running(files),
            Went::Unheard);
  // Each send waiting its own time would take twice as long at least.
  EXPECT_LT(took.elapsed(), kLimit.count() * 7 / 4);

  hand_over_after(key, {"/videos/later.mp4"});
  EXPECT_EQ(heard, (std::vector<QStringList>{{"/videos/later.mp4"}}));
}

// A window slow to serve its socket (still starting, or stopped for a while): a start that
// gave up on it before it was heard never has its files opened, so what the start said (that
// they were not taken) holds; one it hears in time is taken.
TEST_F(HandOver, AStartThatGaveUpNeverHasItsFilesOpened) {
  SingleInstance first(key);
  std::vector<QStringList> heard;
  ASSERT_TRUE(first.listen([&](const QStringList& files, const QString&) { heard.push_back(files); }));
  const QStringList given_up{"/videos/given up.mp4"};
  // Not served at all while this start waits.
  EXPECT_EQ(SingleInstance(key, kHandOverIdleLimit, std::chrono::milliseconds(500))
                .hand_over_to_running(given_up),
            Went::Unheard);
  // Served late, within the start's time.
  std::atomic<bool> done{false};
  Went went = Went::First;
  std::thread later([&] {
    went = SingleInstance(key).hand_over_to_running({"/videos/taken.mp4"});
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  later.join();
  EXPECT_EQ(went, Went::Taken);

  hand_over_after(key, {"/videos/after.mp4"});
  EXPECT_EQ(heard, (std::vector<QStringList>{{"/videos/taken.mp4"}, {"/videos/after.mp4"}}));
}

// The window answers a whole list with "ready\n" and takes it only when its start, still
// there, says "go\n"; a start that hangs up, says anything else, or answers only after the
// window let it go has its list taken nowhere. An empty list brings the window forward.
TEST_F(HandOver, TheWindowTakesAListOnlyOnceItsStartConfirms) {
  SingleInstance first(key, std::chrono::milliseconds(300));
  std::vector<QStringList> heard;
  ASSERT_TRUE(first.listen([&](const QStringList& files, const QString&) { heard.push_back(files); }));
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string list;
    bool ready;           // the window answers "ready\n"
    bool after_let_go;    // the start answers once the window has closed its side
    std::string answer;   // what the start then says before it hangs up
    std::optional<QStringList> taken;
  };
  const std::string two = "hand\n/a.mp4\0/b c.mov\0\0"s;
  const std::vector<Case> cases{
      {"confirmed", two, true, false, "go\n", QStringList{"/a.mp4", "/b c.mov"}},
      {"no files", "hand\n\0"s, true, false, "go\n", QStringList{}},
      {"the start hangs up", two, true, false, "", std::nullopt},
      {"the start says something else", two, true, false, "no\n", std::nullopt},
      {"confirmed after the window let go", two, true, true, "go\n", std::nullopt},
      {"a list cut short", "hand\n/a.mp4\0"s, false, false, "", std::nullopt},
      {"more said before the answer", two + "go\n", false, false, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    while_served([&] {
      int fd = start_saying(key, c.list);
      ASSERT_GE(fd, 0);
      if (!c.ready) ::shutdown(fd, SHUT_WR);
      char answer[16];
      const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
      EXPECT_EQ(std::string(answer, std::max<ssize_t>(got, 0)), c.ready ? "ready\n" : "");
      if (c.after_let_go) {
        EXPECT_EQ(::recv(fd, answer, sizeof answer, 0), 0) << "the window let it go";
      }
      if (!c.answer.empty()) {
        const ssize_t sent = ::send(fd, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
        if (c.after_let_go) {
          EXPECT_LT(sent, 0) << "a word said too late is heard by nobody";
        }
      }
      ::close(fd);
    });
    hand_over_after(key, {"/videos/after.mp4"});
    std::vector<QStringList> expected;
    if (c.taken) expected.push_back(*c.taken);
    expected.push_back({"/videos/after.mp4"});
    EXPECT_EQ(heard, expected);
  }
}

// The activation token the desktop gave a later start reaches the window with its files;
// anything that is not a token (from a start or from whoever else speaks on the socket) stands
// for none, and the start is taken all the same.
TEST_F(HandOver, ALaterStartsActivationTokenReachesTheWindowAndNothingElseCountsAsOne) {
  SingleInstance first(key);
  std::vector<std::pair<QStringList, QString>> heard;
  ASSERT_TRUE(first.listen([&](const QStringList& files, const QString& activation) {
    heard.emplace_back(files, activation);
  }));
  const QString longest(kLongestActivationToken, u'k');
  const std::vector<std::pair<QString, QString>> tokens{
      {"kwin-7c1d/startup_id:1234_TIME5678", "kwin-7c1d/startup_id:1234_TIME5678"},
      {longest, longest},
      {"", ""},
      {longest + "k", ""},
      {"two words", ""},
      {"line\nbreak", ""},
      {QString::fromUtf8("t\xc3\xa4ken"), ""},
      {"-", "-"},
  };
  for (const auto& [given, expected] : tokens) {
    SCOPED_TRACE(given.left(40).toStdString());
    heard.clear();
    while_served([&] {
      EXPECT_EQ(SingleInstance(key).hand_over_to_running({"/videos/a.mp4"}, given), Went::Taken);
    });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, QStringList{"/videos/a.mp4"});
    EXPECT_EQ(heard[0].second, expected);
  }

  using namespace std::string_literals;
  const std::vector<std::pair<std::string, QString>> lists{
      {"hand\n+taken\0+activation=abc\0/a.mp4\0\0"s, "abc"},
      {"hand\n+activation=abc\0\0"s, "abc"},
      {"hand\n+taken\0+activation=\xff\xfe\0/a.mp4\0\0"s, ""},
      {"hand\n+taken\0+activation=\0/a.mp4\0\0"s, ""},
      {"hand\n+taken\0+activation=" + std::string(100000, 'x') + "\0/a.mp4\0\0"s, ""},
      {"hand\n+taken\0activation=abc\0/a.mp4\0\0"s, ""},
  };
  for (const auto& [list, expected] : lists) {
    SCOPED_TRACE(list.substr(0, 40));
    heard.clear();
    while_served([&] {
      int fd = start_saying(key, list);
      ASSERT_GE(fd, 0);
      char answer[16];
      ASSERT_GT(::recv(fd, answer, sizeof answer, 0), 0);
      ::send(fd, "go\n", 3, MSG_NOSIGNAL);
      (void)::recv(fd, answer, sizeof answer, 0);
      ::close(fd);
    });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second, expected);
  }
}

// A window of an earlier release, made by hand: its lock held and its socket listening.
class EarlierWindow : public HandOver {
 protected:
  void SetUp() override {
    lock_ = ::open((key + ".lock").toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s",
                  key.toLocal8Bit().constData());
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener_, 4), 0);
  }
  void TearDown() override {
    ::close(listener_);
    ::close(lock_);
  }
  // The next start that connects, waited for a bounded time; -1 when none came.
  int next_start() {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1) return -1;
    return ::accept(listener_, nullptr, nullptr);
  }
  int lock_ = -1;
  int listener_ = -1;
};

// A window of an earlier release takes today's list as a plain focus and answers "ok\n": a
// start with files learns they were not taken, one without that the window came forward.
TEST_F(EarlierWindow, TakesOnlyAFocus) {
  for (const QStringList& files : {QStringList{"/videos/a.mp4"}, QStringList{}}) {
    SCOPED_TRACE(files.size());
    // As such a window does: the first thing read that is not "open" is a focus.
    std::thread window([&] {
      int peer = next_start();
      if (peer < 0) return;
      char said[4096];
      if (::recv(peer, said, sizeof said, 0) > 0) ::send(peer, "ok\n", 3, MSG_NOSIGNAL);
      ::close(peer);
    });
    EXPECT_EQ(SingleInstance(key).hand_over_to_running(files),
              files.isEmpty() ? Went::Taken : Went::Unheard);
    window.join();
  }
}

// Holds back from the window every later start's confirmation ("go"), as when the window's
// loop has ended before it reads it: each start's list is heard and answered, and nothing
// after that reaches it. Counts the confirmations held back.
class HeldConfirmations : public QObject {
 public:
  std::atomic<int> held{0};

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* said = qobject_cast<QSocketNotifier*>(object);
    // A start's own notifier is a child of the listener's.
    if (event->type() != QEvent::SockAct || !said || !said->parent()) return false;
    if (heard_.insert(said).second) return false;  // its list
    char what[8];
    const ssize_t n = ::recv(static_cast<int>(said->socket()), what, sizeof what,
                             MSG_PEEK | MSG_DONTWAIT);
    if (n == 3 && std::string(what, 3) == "go\n" && counted_.insert(said).second) ++held;
    return true;
  }

 private:
  std::set<QObject*> heard_, counted_;
};

// A window that quits, or restarts, after answering later starts and before taking what they
// confirmed: it takes none of their files, and every one of them says so.
TEST_F(HandOver, AWindowOnItsWayOutTakesNoFilesAndItsStartsSaySo) {
  for (bool restarting : {false, true}) {
    SCOPED_TRACE(restarting ? "restarting" : "quitting");
    SingleInstance first(key);
    std::vector<QStringList> heard;
    ASSERT_TRUE(first.listen([&](const QStringList& files, const QString&) { heard.push_back(files); }));
    HeldConfirmations confirmations;
    QCoreApplication::instance()->installEventFilter(&confirmations);
    Went went[2] = {Went::First, Went::First};
    std::thread starts[2];
    for (int i = 0; i < 2; ++i) {
      starts[i] = std::thread([&, i] {
        went[i] = SingleInstance(key).hand_over_to_running({QString("/videos/%1.mp4").arg(i)});
      });
    }
    QElapsedTimer timer;
    timer.start();
    while (confirmations.held < 2 && timer.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(confirmations.held.load(), 2);
    QCoreApplication::instance()->removeEventFilter(&confirmations);
    if (restarting) {
      first.close();
    } else {
      first.stop_taking();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto& start : starts) start.join();
    EXPECT_EQ(went[0], Went::Unheard);
    EXPECT_EQ(went[1], Went::Unheard);
    EXPECT_TRUE(heard.empty());
  }
}

// A window of the release before answers "ready\n", takes the files on "go\n" and says no
// more: a start of today counts its files taken once its "go" has gone, as that release did.
TEST_F(EarlierWindow, OfTheReleaseBeforeTakesTheFilesOnGo) {
  std::string said;
  std::thread window([&] {
    int peer = next_start();
    if (peer < 0) return;
    timeval limit{10, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char chunk[256];
    // The list ends with an empty name.
    while (said.find(std::string("\0\0", 2)) == std::string::npos) {
      const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      said.append(chunk, static_cast<size_t>(n));
    }
    ::send(peer, "ready\n", 6, MSG_NOSIGNAL);
    const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
    if (n > 0) said.append(chunk, static_cast<size_t>(n));
    ::close(peer);
  });
  EXPECT_EQ(SingleInstance(key).hand_over_to_running({"/videos/a.mp4"}, "token-1"), Went::Taken);
  window.join();
  // Its list: names that are no paths, which that release passes over, then the file.
  EXPECT_EQ(said, std::string("hand\n+taken\0+activation=token-1\0/videos/a.mp4\0\0go\n", 50));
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
