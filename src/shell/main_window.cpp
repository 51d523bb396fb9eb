#include "shell/main_window.hpp"

#include <QApplication>
#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <utility>

#include "shell/local_files.hpp"
#include "shell/scheme_handler.hpp"

namespace tovu::shell {

QStringList local_paths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

bool is_own_page(const QUrl& url) {
  return url.scheme() == QLatin1String(kScheme) && url.host() == QLatin1String(kHost) &&
         url.userInfo().isEmpty() && url.port() == -1 &&
         !url.path(QUrl::FullyEncoded).startsWith(QLatin1String(kLocalPrefix.data(),
                                                               kLocalPrefix.size()));
}

namespace {

// The window's page: it never leaves our own page and opens no other window.
class OwnPage : public QWebEnginePage {
 public:
  OwnPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return is_own_page(url);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// The bar over the page while the open dialog is up: what it says, a button that brings the
// dialog back, and Cancel. Escape cancels, as it would in the dialog.
class DialogBar : public QFrame {
 public:
  explicit DialogBar(QWidget* parent) : QFrame(parent) {
    setObjectName("dialog-bar");
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x2f, 0x27, 0x43));
    colours.setColor(QPalette::WindowText, QColor(0xf1, 0xec, 0xfa));
    setPalette(colours);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(new QLabel(QStringLiteral("A dialog is open in a window of its own."), this), 1);
    show_ = new QPushButton(QStringLiteral("Show the dialog"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    for (auto* button : {show_, cancel_}) {
      // Return and Enter press the button that has the focus.
      button->setAutoDefault(true);
      row->addWidget(button);
    }
    QObject::connect(show_, &QPushButton::clicked, this, [this] {
      if (bring_back) bring_back();
    });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] {
      if (cancel) cancel();
    });
  }
  void take_focus() { show_->setFocus(Qt::OtherFocusReason); }
  std::function<void()> bring_back;
  std::function<void()> cancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      if (cancel) cancel();
      return;
    }
    QFrame::keyPressEvent(event);
  }

 private:
  QPushButton* show_;
  QPushButton* cancel_;
};

}  // namespace

void MainWindow::wait_for_dialog(std::function<void()> bring_back, std::function<void()> cancel) {
  if (!dialog_bar_) dialog_bar_ = new DialogBar(this);
  auto* bar = static_cast<DialogBar*>(dialog_bar_);
  bar->bring_back = std::move(bring_back);
  bar->cancel = std::move(cancel);
  if (!bar->isHidden()) return;
  // The page's widgets take no input meanwhile; the bar is the window's only answer.
  for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == bar || !child->isEnabled()) continue;
    child->setEnabled(false);
    disabled_.push_back(child);
  }
  bar->setGeometry(0, 0, width(), bar->sizeHint().height());
  bar->show();
  bar->raise();
  bar->take_focus();
}

void MainWindow::stop_waiting_for_dialog() {
  if (!dialog_bar_ || dialog_bar_->isHidden()) return;
  dialog_bar_->hide();
  for (const auto& child : std::exchange(disabled_, {})) {
    if (child) child->setEnabled(true);
  }
  // The focus goes back to the page once the window is active again.
  setFocus(Qt::OtherFocusReason);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  if (dialog_bar_) dialog_bar_->setGeometry(0, 0, width(), dialog_bar_->sizeHint().height());
}

MainWindow::MainWindow(const WindowConfig& config, QWebEngineProfile* profile) {
  setPage(new OwnPage(profile, this));
  setWindowTitle(QString::fromStdString(config.title));
  setMinimumSize(config.min_width, config.min_height);
  resize(config.width, config.height);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(config.width / 2, config.height / 2));
  }
  set_background(QColor(QString::fromStdString(config.background)));
  setAcceptDrops(true);
  // The page may write text to the clipboard (never read it) and take an element of its own to
  // full screen, which the window then fills the screen with until the page leaves it.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  connect(page(), &QWebEnginePage::fullScreenRequested, this,
          [this](QWebEngineFullScreenRequest request) {
            request.accept();
            if (request.toggleOn()) {
              if (!isFullScreen()) state_before_full_screen_ = windowState();
              showFullScreen();
            } else if (isFullScreen()) {
              setWindowState(state_before_full_screen_);
            }
          });
}

void MainWindow::show_and_focus(const QString& activation) {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show_on_screen();
  raise();
  // Qt's Wayland window asks to be activated with the token it finds in the environment, and
  // takes it from there; one it did not take goes too, so no process started later inherits it.
  const bool with_token =
      !activation.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (with_token) qputenv("XDG_ACTIVATION_TOKEN", activation.toLatin1());
  activateWindow();
  if (with_token) qunsetenv("XDG_ACTIVATION_TOKEN");
}

void MainWindow::show_on_screen() {
  if (testAttribute(Qt::WA_DontShowOnScreen)) {
    // Drawn off screen so far: hidden again first, so that showing maps the native window.
    hide();
    setAttribute(Qt::WA_DontShowOnScreen, false);
  }
  show();
}

bool MainWindow::shown_on_screen() const {
  return isVisible() && !testAttribute(Qt::WA_DontShowOnScreen);
}

void MainWindow::draw_off_screen() {
  if (isVisible()) return;
  setAttribute(Qt::WA_DontShowOnScreen, true);
  show();
}

void MainWindow::set_background(const QColor& color) {
  page()->setBackgroundColor(color);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  palette.setColor(QPalette::Base, color);
  setPalette(palette);
  setAutoFillBackground(true);
}

void name_application() {
  QApplication::setApplicationName("Tovu");
  QApplication::setDesktopFileName(QString::fromLatin1(kIdentifier) + ".desktop");
}

QPalette themed_palette(const QString& theme) {
  QPalette palette = QApplication::style()->standardPalette();
  if (theme == QLatin1String("dark")) {
    palette.setColor(QPalette::Window, QColor(0x15, 0x11, 0x1e));
    palette.setColor(QPalette::WindowText, QColor(0xf1, 0xec, 0xfa));
    palette.setColor(QPalette::Base, QColor(0x1f, 0x19, 0x2b));
    palette.setColor(QPalette::Text, QColor(0xf1, 0xec, 0xfa));
    palette.setColor(QPalette::Button, QColor(0x2f, 0x27, 0x43));
    palette.setColor(QPalette::ButtonText, QColor(0xf1, 0xec, 0xfa));
    palette.setColor(QPalette::Highlight, QColor(0xa9, 0x88, 0xec));
  }
  return palette;
}

void MainWindow::set_theme(const QString& theme) {
  theme_ = theme;
  // Native dialogs opened from the page take the application's palette (the open dialog's
  // process is given the theme).
  QApplication::setPalette(themed_palette(theme));
}

QString MainWindow::theme() const {
  if (!theme_.isEmpty()) return theme_;
  return QApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
}

// The web view draws through a child widget that receives the drag events; watch it.
void MainWindow::childEvent(QChildEvent* event) {
  if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
  QWebEngineView::childEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      QStringList paths = local_paths(drag->mimeData()->urls());
      if (paths.isEmpty()) break;
      drag->acceptProposedAction();
      if (event->type() == QEvent::DragEnter && on_drag) on_drag("over", paths);
      return true;
    }
    case QEvent::DragLeave:
      if (on_drag) on_drag("leave", {});
      break;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      QStringList paths = local_paths(drop->mimeData()->urls());
      if (paths.isEmpty()) break;
      drop->acceptProposedAction();
      if (on_drag) on_drag("drop", paths);
      return true;
    }
    default:
      break;
  }
  return QWebEngineView::eventFilter(watched, event);
}

}  // namespace tovu::shell
