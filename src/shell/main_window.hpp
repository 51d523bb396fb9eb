#pragma once
// The one window, "main": a web view created hidden, shown by window_ready or the fallback.
// Files dropped on it are reported to the page with their paths instead of being opened.
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QWebEngineView>
#include <functional>

#include "shell/context.hpp"

namespace tovu::shell {

class MainWindow : public QWebEngineView {
  Q_OBJECT
 public:
  MainWindow(const WindowConfig& config, QWebEngineProfile* profile);

  // Unminimises, shows and focuses the window. On Wayland the window comes forward only with
  // an activation token the desktop gave (a later start's): `activation`, when not empty.
  void show_and_focus(const QString& activation = {});
  // Shows the window on screen; nothing changes if it is there already.
  void show_on_screen();
  // Whether the window is on screen: drawn off screen only, it is not.
  bool shown_on_screen() const;
  // While the window has not been on screen yet, has Qt and the web engine draw it as if shown
  // but off screen, so that the page is laid out and painted and the drawing surfaces exist
  // by the time it shows: the page's first frame is then ready as the window appears, rather
  // than some 50 ms later. Does nothing once the window has shown.
  void draw_off_screen();
  void set_background(const QColor& color);
  // "light", "dark", or empty to follow the system. Native dialogs follow it.
  void set_theme(const QString& theme);
  QString theme() const;
  // The theme set last ("light", "dark"), or empty while the system's is followed.
  QString chosen_theme() const { return theme_; }

  // While the open dialog is up in a window of its own, the page takes no input and a bar over
  // it says that the dialog is open, with a button that brings the dialog back (`bring_back`)
  // and one that cancels it (`cancel`, also Escape). Until stop_waiting_for_dialog.
  void wait_for_dialog(std::function<void()> bring_back, std::function<void()> cancel);
  void stop_waiting_for_dialog();

  // Told about drags of local files over the window: "over" with their paths, "drop" with
  // their paths, "leave".
  std::function<void(const QString& kind, const QStringList& paths)> on_drag;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString theme_;
  // The bar shown while a dialog is up, made when first needed; the widgets it disabled.
  QWidget* dialog_bar_ = nullptr;
  QList<QPointer<QWidget>> disabled_;
  // How the window was before the page took an element to full screen.
  Qt::WindowStates state_before_full_screen_;
};

// Names the program (the window's, or its open dialog's) to Qt and to the desktop: its name,
// which on X11 is the class of its windows that the menu entry names, and the menu entry it
// belongs to, whose name Qt gives the desktop without ".desktop" as the windows' app id, which
// is then the application's identifier.
void name_application();

// The application's palette under a theme ("light", "dark", or empty for the system's), which
// the window's native dialogs take.
QPalette themed_palette(const QString& theme);

// The local paths among the URLs of a drag, in order.
QStringList local_paths(const QList<QUrl>& urls);

// Whether an address is our own page: app://tovu/ outside the local files under /local/.
// Only our page may be shown, in the window or in a frame, and only it gets the bridge.
bool is_own_page(const QUrl& url);

}  // namespace tovu::shell
