// The window in a real web engine: drawing it off screen ahead of time while the page starts
// must neither show it on screen nor happen more than once; its icons take the pictures the
// desktop takes.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QWebEngineProfile>
#include <QWindow>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

#include "shell/local_files.hpp"
#include "shell/main_window.hpp"
#include "shell/scheme_handler.hpp"
#include "shell/window_services.hpp"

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

  // The engine is shut down while the application still exists: left to the end of the
  // process, its teardown runs beside the engine's own threads.
  static void TearDownTestSuite() {
    delete profile_;
    profile_ = nullptr;
    scheme_ = nullptr;
    delete app_;
    app_ = nullptr;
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

TEST_F(WindowDrawing, TheWindowIsDrawnOffScreenOnceAfterItsPageIsAnsweredUntilItShows) {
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
  // Off screen: the native window is not shown, while the page is drawn as a shown one.
  EXPECT_FALSE(window.shown_on_screen());
  EXPECT_TRUE(window.windowHandle() == nullptr || !window.windowHandle()->isVisible());
  EXPECT_TRUE(window.page()->isVisible());
  QString visibility;
  window.page()->runJavaScript("document.visibilityState",
                               [&](const QVariant& value) { visibility = value.toString(); });
  ASSERT_TRUE(wait_for([&] { return !visibility.isEmpty(); }));
  EXPECT_EQ(visibility, "visible");
  // And it is given frames: a hidden page's animation frame callbacks never run.
  window.page()->runJavaScript("requestAnimationFrame(() => { window.framed = true; })");
  bool framed = false;
  ASSERT_TRUE(wait_for([&] {
    window.page()->runJavaScript("window.framed === true",
                                 [&](const QVariant& value) { framed = value.toBool(); });
    return framed;
  }));

  // Only the first answer counts: a reload draws nothing again.
  loaded = false;
  window.reload();
  ASSERT_TRUE(wait_for([&] { return loaded; }));
  EXPECT_EQ(drawn, 1);
  EXPECT_FALSE(window.shown_on_screen());

  // Showing it maps the native window; drawing it off screen again does nothing.
  window.show_and_focus();
  EXPECT_TRUE(window.shown_on_screen());
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_TRUE(window.windowHandle()->isVisible());
  window.draw_off_screen();
  EXPECT_TRUE(window.shown_on_screen());
  EXPECT_TRUE(window.windowHandle()->isVisible());
}

// A square picture of `side` pixels in `format`, as a file holds it.
std::vector<uint8_t> picture(int side, const char* format) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(QColor(200, 40, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return {bytes.begin(), bytes.end()};
}

TEST_F(WindowDrawing, WindowIconsTakeAPngOrAnIconFileAndRefuseOtherPictures) {
  MainWindow window(WindowConfig{}, profile_);
  App app;
  install_window_services(app, window);
  ASSERT_TRUE(app.window);

  EXPECT_EQ(app.window->set_icons(picture(64, "PNG"), picture(16, "PNG")), std::nullopt);
  EXPECT_EQ(window.windowIcon().availableSizes().size(), 2);
  EXPECT_EQ(app.window->set_icons(picture(48, "ICO"), picture(16, "PNG")), std::nullopt);
  EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(48, 48)));

  // Neither icon changes when one picture is refused.
  for (auto refused : {picture(32, "JPG"), std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{}}) {
    EXPECT_EQ(app.window->set_icons(picture(32, "PNG"), refused),
              "That picture is not an icon Windows can use.");
    EXPECT_EQ(app.window->set_icons(refused, picture(32, "PNG")),
              "That picture is not an icon Windows can use.");
  }
  EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(48, 48)));
}

}  // namespace
}  // namespace tovu::shell
