#include "shell/window_services.hpp"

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
    auto decode = [](const std::vector<uint8_t>& bytes) {
      return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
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

}  // namespace

void install_window_services(App& app, MainWindow& window) {
  app.window = std::make_shared<QtWindowOps>(window);
}

}  // namespace tovu::shell
