// The window in a real web engine, off screen: drawing it ahead of time while the page starts
// must neither show it nor happen more than once.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

#include "shell/local_files.hpp"
#include "shell/main_window.hpp"
#include "shell/scheme_handler.hpp"

namespace tovu::shell {
namespace {

class WindowDrawing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    register_app_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "shell_window_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    profile_ = new QWebEngineProfile(app_);
    scheme_ =
        new AppSchemeHandler(std::make_shared<WindowGrants>(), "default-src 'self'", profile_);
    profile_->installUrlSchemeHandler(kScheme, scheme_);
  }

  // Runs the event loop until `done` or ten seconds.
  static bool wait_for(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
  }

  static inline QApplication* app_ = nullptr;
  static inline QWebEngineProfile* profile_ = nullptr;
  static inline AppSchemeHandler* scheme_ = nullptr;
};

TEST_F(WindowDrawing, TheWindowIsDrawnOnceAfterItsPageIsAnsweredAndStaysHidden) {
  MainWindow window(WindowConfig{}, profile_);
  int drawn = 0;
  scheme_->after_first_page = [&] {
    ++drawn;
    window.draw_off_screen();
  };
  bool loaded = false;
  QObject::connect(&window, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  window.load(QUrl("app://tovu/index.html"));
  ASSERT_TRUE(wait_for([&] { return loaded; }));
  EXPECT_EQ(drawn, 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.page()->isVisible());

  // Only the first answer counts: a reload draws nothing again.
  loaded = false;
  window.reload();
  ASSERT_TRUE(wait_for([&] { return loaded; }));
  EXPECT_EQ(drawn, 1);

  window.show();
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace tovu::shell
