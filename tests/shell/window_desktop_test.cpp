// The window reads the desktop's colour scheme from the settings portal over Qt's D-Bus
// connection: checked against a stand-in portal on a private session bus.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "lib/child_process.hpp"
#include "shell/window_services.hpp"

namespace tovu::shell {
namespace {

struct NoDesktop : Desktop {
  std::optional<std::string> open(const std::string&) override { return "no"; }
  std::optional<std::string> reveal(const std::filesystem::path&, bool) override { return "no"; }
  bool taskbar_light() override { return false; }
};

// What the stand-in portal answers: the colour scheme, or another kind of value.
std::atomic<int> g_answer{0};  // 0, 1, 2: the scheme; 10 + n: n wrapped twice; -1: a text

class Portal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public Q_SLOTS:
  QDBusVariant Read(const QString& space, const QString& key) {
    if (space != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QString("?"));
    int answer = g_answer;
    if (answer < 0) return QDBusVariant(QString("dark"));
    if (answer >= 10) return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(answer - 10))));
    return QDBusVariant(uint(answer));
  }
};

class WindowDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    // A private session bus for this process only.
    ChildSpec spec;
    spec.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=1"};
    spec.search_path = true;
    bus_ = std::make_unique<ChildProcess>(ChildProcess::start(spec));
    bus_out_ = bus_->take_stdout();
    LineReader lines(bus_out_.get());
    auto address = lines.next();
    ASSERT_TRUE(address && !address->empty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  }
  static void TearDownTestSuite() { bus_.reset(); }

  static inline QCoreApplication* app_ = nullptr;
  static inline std::unique_ptr<ChildProcess> bus_;
  static inline UniqueFd bus_out_;
};

TEST_F(WindowDesktop, ReadsTheColourSchemeFromThePortal) {
  auto desktop = window_desktop(std::make_shared<NoDesktop>());
  // No portal on the bus yet: not light.
  EXPECT_FALSE(desktop->taskbar_light());

  // The portal on a connection of its own, in a thread of its own, as the desktop's would be.
  QThread thread;
  thread.start();
  Portal portal;
  portal.moveToThread(&thread);
  std::atomic<bool> ready{false};
  QMetaObject::invokeMethod(&portal, [&] {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
    bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots);
    bus.registerService("org.freedesktop.portal.Desktop");
    ready = true;
  });
  while (!ready) QThread::msleep(5);

  struct Case {
    int answer;
    bool light;
  } cases[] = {{0, true}, {1, false}, {2, true}, {11, false}, {12, true}, {-1, false}};
  for (const Case& c : cases) {
    g_answer = c.answer;
    EXPECT_EQ(desktop->taskbar_light(), c.light) << c.answer;
  }
  // Everything else goes to the system's desktop.
  EXPECT_EQ(desktop->open("https://tovu.app"), "no");

  QMetaObject::invokeMethod(&portal, [] { QDBusConnection::disconnectFromBus("portal"); });
  thread.quit();
  thread.wait();
}

}  // namespace
}  // namespace tovu::shell

#include "window_desktop_test.moc"
