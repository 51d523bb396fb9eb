#include "shell/window_services.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>

#include "shell/main_window.hpp"

namespace tovu::shell {

namespace {

class QtWindowOps : public WindowOps {
 public:
  explicit QtWindowOps(MainWindow& window) : window_(&window) {}

  std::optional<std::string> set_icons(const std::vector<uint8_t>& taskbar,
                                       const std::vector<uint8_t>& title) override {
    if (!window_) return "The window is gone.";
    // A PNG (what the interface sends) or a classic icon file; any other picture is refused.
    auto decode = [](const std::vector<uint8_t>& bytes) {
      QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
      if (image.isNull()) {
        image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "ICO");
      }
      return image;
    };
    QImage big = decode(taskbar);
    QImage small = decode(title);
    if (big.isNull() || small.isNull()) return "That picture is not an icon Windows can use.";
    // One icon with both pictures: the desktop takes the larger for the taskbar and
    // switcher and the smaller for the title bar.
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(big));
    icon.addPixmap(QPixmap::fromImage(small));
    window_->setWindowIcon(icon);
    return std::nullopt;
  }

 private:
  QPointer<MainWindow> window_;
};

// The desktop as the window reaches it: the colour scheme is read over Qt's own D-Bus
// connection, which the window has loaded anyway, rather than through GLib's, which would
// bring GIO and its worker thread into the window for one question at start.
class WindowDesktop : public Desktop {
 public:
  explicit WindowDesktop(std::shared_ptr<Desktop> system) : system_(std::move(system)) {}

  std::optional<std::string> open(const std::string& target) override {
    return system_->open(target);
  }
  std::optional<std::string> reveal(const std::filesystem::path& target,
                                    bool is_folder) override {
    return system_->reveal(target, is_folder);
  }

  bool taskbar_light() override {
    constexpr int kPortalTimeoutMs = 1000;
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage reply = bus.call(read, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    // The answer is a variant; older portals wrap it in one more.
    QVariant value = reply.arguments().first();
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
      value = qvariant_cast<QDBusVariant>(value).variant();
    }
    // 0: no preference, 1: prefers dark, 2: prefers light.
    if (value.metaType() != QMetaType::fromType<uint>()) return false;
    return value.toUInt() != 1;
  }

 private:
  std::shared_ptr<Desktop> system_;
};

}  // namespace

std::shared_ptr<Desktop> window_desktop(std::shared_ptr<Desktop> system) {
  return std::make_shared<WindowDesktop>(std::move(system));
}

void install_window_services(App& app, MainWindow& window) {
  app.window = std::make_shared<QtWindowOps>(window);
  if (app.desktop) app.desktop = window_desktop(app.desktop);
}

}  // namespace tovu::shell
