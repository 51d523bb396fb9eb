#include "shell/open_dialog.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QSocketNotifier>
#include <QUrl>
#include <QWindow>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "lib/json_fields.hpp"
#include "lib/looked_at_within.hpp"
#include "lib/unique_fd.hpp"
#include "settings/output_dir.hpp"
#include "shell/main_window.hpp"

namespace tovu::shell {

namespace {

using builtins::DialogOptions;
using builtins::FileFilter;

QString to_qstring(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

// Builds "Video (*.mp4 *.mov)" filters.
QStringList name_filters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const auto& filter : filters) {
    QStringList patterns;
    for (const auto& ext : filter.extensions) patterns << "*." + to_qstring(ext);
    if (patterns.isEmpty()) continue;
    out << to_qstring(filter.name) + " (" + patterns.join(' ') + ")";
  }
  return out;
}

// Lists the folder, as a file dialog lists it: a drive's driver may answer a look at a folder's
// attributes from what the system keeps, and not the listing. Returns once the drive has
// answered: whether it is a folder the dialog can show (not there, or a file, it is not).
bool look_at_folder(const std::string& path) {
  if (path.empty()) return false;
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return false;
  char entries[4096];
  [[maybe_unused]] auto got = ::syscall(SYS_getdents64, folder.get(), entries, sizeof entries);
  return true;
}

// Where a dialog given no usable folder starts: the home folder, or for videos the user's Videos
// folder (as their desktop names it, else Videos in the home folder) once it is there.
std::string usual_folder(bool for_videos) {
  const std::string home = QDir::homePath().toStdString();
  if (!for_videos) return home;
  std::filesystem::path videos =
      xdg_videos_dir().value_or(std::filesystem::path(home) / "Videos");
  auto answered = looked_at_within<bool, std::string>({videos.string()}, look_at_folder);
  return answered[0].value_or(false) ? videos.string() : home;
}

// Where Qt's file dialogs were last (FileDialog/lastVisited in QtProject.conf, the user's for
// every Qt program): a dialog starts by looking there, whatever folder it is given after.
const char kRememberedKey[] = "FileDialog/lastVisited";

std::string remembered_folder(const QSettings& settings) {
  QUrl url(settings.value(kRememberedKey).toString());
  return url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string write_dialog_answer(const std::optional<std::vector<std::string>>& chosen) {
  Json line = nullptr;
  if (chosen) line = *chosen;
  return to_compact(line) + "\n";
}

std::optional<std::vector<std::string>> read_dialog_answer(const std::string& line) {
  ParsedJson parsed = parse_json(line);
  if (!parsed.ok || !parsed.root.is_array()) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& path : parsed.root) {
    if (!path.is_string()) return std::nullopt;
    paths.push_back(path.get<std::string>());
  }
  return paths;
}

Json dialog_reply(const DialogOptions& options,
                  const std::optional<std::vector<std::string>>& chosen) {
  if (!chosen) return nullptr;
  if (options.multiple && !options.directory) return *chosen;
  if (chosen->empty()) return nullptr;
  return chosen->front();
}

int run_open_dialog(int argc, char** argv) {
  std::optional<DialogOptions> read;
  if (argc >= 6) {
    ParsedJson parsed = parse_json(argv[2]);
    if (parsed.ok) read = try_read_record<DialogOptions>(parsed.root);
  }
  if (!read) {
    std::fputs("Tovu's window starts its open dialog this way; it can't be started by hand.\n", stderr);
    return 2;
  }
  const DialogOptions& options = *read;
  const WId window_id = QByteArray(argv[3]).toULongLong();
  QRect window_area;
  if (QList<QByteArray> area = QByteArray(argv[4]).split(','); area.size() == 4)
    window_area = QRect(area[0].toInt(), area[1].toInt(), area[2].toInt(), area[3].toInt());
  const QString theme = QString::fromUtf8(argv[5]);

  // Qt takes none of the arguments: they are the window's to give.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication application(qt_argc, qt_argv);
  name_application();
  if (!theme.isEmpty()) QApplication::setPalette(themed_palette(theme));

  // The folders the dialog looks at first, on threads of their own for a moment at most: the
  // one it is given, and else the one Qt's dialogs remember (where the last one was), which it
  // starts in once it has answered, else at the home folder. The remembered one is forgotten
  // for the folder it starts in when it has not answered, since every Qt file dialog starts by
  // looking there.
  QSettings qt_settings(QSettings::UserScope, QStringLiteral("QtProject"));
  const std::string given = options.default_path.value_or(std::string());
  const std::string remembered = remembered_folder(qt_settings);
  auto answered = looked_at_within<bool, std::string>({given, remembered}, look_at_folder);
  // A folder given that is not there (the save folder before anything was saved) is no place to
  // start, nor is none at all: Qt would start in the folder the window was started from.
  QString start;
  if (answered[0].value_or(false))
    start = to_qstring(given);
  else if (given.empty() && answered[1].value_or(false))
    start = to_qstring(remembered);
  else
    start = to_qstring(usual_folder(options.for_videos));
  if (!remembered.empty() && !answered[1]) {
    qt_settings.setValue(kRememberedKey, QUrl::fromLocalFile(start).toString());
    qt_settings.sync();
  }

  // Held over the window: its native id names it to the display (X11 only).
  std::unique_ptr<QWindow> owner;
  if (window_id != 0 && QGuiApplication::platformName() == QLatin1String("xcb"))
    owner.reset(QWindow::fromWinId(window_id));

  QFileDialog dialog;
  if (options.directory) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog.setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList filters = name_filters(options.filters);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
  }
  if (options.title) dialog.setWindowTitle(to_qstring(*options.title));
  dialog.setDirectory(start);
  if (owner) {
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle()) handle->setTransientParent(owner.get());
  }
  // Centred over the window, as a dialog of the window's own process would be.
  if (window_area.isValid())
    dialog.move(window_area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));

  std::optional<std::vector<std::string>> chosen;
  QObject::connect(&dialog, &QFileDialog::filesSelected, [&chosen](const QStringList& files) {
    chosen.emplace();
    for (const auto& file : files) chosen->push_back(file.toStdString());
  });
  QObject::connect(&dialog, &QDialog::finished, [&chosen] {
    // Answered before the dialog is taken down, which may wait on a drive it showed.
    write_all(STDOUT_FILENO, write_dialog_answer(chosen));
    QCoreApplication::quit();
  });
  // The window asks for the dialog again on the standard input: shown anew, the desktop puts it
  // in front, where a click on the window may have covered it. Nothing more is read once the
  // window has gone.
  QSocketNotifier asked(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray heard;
  // Reads what the window has asked so far, without waiting: whether it asked again.
  auto asked_again = [&asked, &heard] {
    bool again = false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (asked.isEnabled() && ::poll(&input, 1, 0) > 0) {
      char chunk[256];
      const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        asked.setEnabled(false);
        break;
      }
      heard.append(chunk, got);
      for (qsizetype end; (end = heard.indexOf('\n')) >= 0; heard.remove(0, end + 1))
        again = again || heard.first(end + 1) == kShowDialogAgain;
      // What is no request is not kept.
      if (heard.size() > 64) heard.clear();
    }
    return again;
  };
  dialog.open();
  // Asked again while this process was starting (a double click reaches the window twice), the
  // dialog comes up in front anyway: taken down and shown anew as it comes up, it would leave a
  // key pressed meanwhile with no window to go to.
  asked_again();
  QObject::connect(&asked, &QSocketNotifier::activated, [&asked_again, &dialog] {
    if (asked_again() && dialog.isVisible()) {
      dialog.hide();
      dialog.show();
      dialog.raise();
      dialog.activateWindow();
    }
  });
  return application.exec();
}

}  // namespace tovu::shell
