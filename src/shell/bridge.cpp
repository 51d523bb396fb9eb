#include "shell/bridge.hpp"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "command/run_state.hpp"
#include "lib/json_fields.hpp"
#include "lib/text.hpp"
#include "lib/unique_fd.hpp"
#include "shell/builtins.hpp"
#include "shell/main_window.hpp"
#include "update/session.hpp"

namespace tovu::shell {

namespace {

using namespace builtins;

class BridgeSink : public EventSink {
 public:
  explicit BridgeSink(Bridge* bridge) : bridge_(bridge) {}
  void emit(const std::string& name, const Json& payload) override {
    // Bridge::send_event only queues, so it may be called from any thread; the pointer is
    // read here and the queued delivery is dropped if the bridge is gone by then.
    if (Bridge* bridge = bridge_.data()) bridge->send_event(name, payload);
  }

 private:
  QPointer<Bridge> bridge_;
};

class WindowCaller : public Caller {
 public:
  explicit WindowCaller(MainWindow& window) : window_(&window) {}
  bool is_window() const override { return true; }
  void show_and_focus() override {
    QMetaObject::invokeMethod(window_.data(), [w = window_] {
      if (w) w->show_and_focus();
    });
  }

 private:
  QPointer<MainWindow> window_;
};

QString to_qstring(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

// Whether an engine job is running now.
std::function<bool()> job_running(std::shared_ptr<RunState> state) {
  return [state] {
    return state &&
           state->with_slot([](RunState::Slot& slot) { return slot.has_value(); }).value_or(false);
  };
}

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

}  // namespace

std::string not_allowed_text(const std::string& operation) {
  return "The window is not allowed to use \u201C" + operation + "\u201D.";
}

Bridge::Bridge(App& app, const ApplicationContext& context, const WindowHooks& hooks,
               MainWindow& window, QObject* parent)
    : QObject(parent),
      app_(app),
      context_(context),
      hooks_(hooks),
      window_(window),
      caller_(std::make_shared<WindowCaller>(window)) {
  if (context.has_updater()) {
    std::string dir = QCoreApplication::applicationDirPath().toStdString();
    updater_ = std::make_shared<UpdateSession>(UpdaterConfig{
        context.update_endpoint, context.update_pubkey,
        hooks.updater_version.empty() ? context.version : hooks.updater_version, dir,
        "tovu-desktop",
        job_running(app.run_state),
        // The check runs once per start: the command-line program beside the window reads
        // the feed, so the window never loads the network and TLS libraries for it.
        read_feed_in_child(std::filesystem::path(dir) / "tovu-desktop")});
    // What an install left beside the program goes at every start, off the window's thread:
    // not only where the page looks for an update (for a user who has finished onboarding).
    app.dispatcher.pool().submit([session = updater_] { session->remove_leftovers(); });
  }
}

void Bridge::run_updater(int id, const std::string& operation, const CheckOptions& options) {
  std::optional<std::chrono::milliseconds> limit;
  constexpr uint64_t kLongest = 3600000;  // an hour
  if (options.timeout) limit = std::chrono::milliseconds(std::min(*options.timeout, kLongest));
  QPointer<Bridge> self(this);
  auto events = [self](const Json& event) {
    if (Bridge* bridge = self.data()) bridge->send_event("tovu:update-download", event);
  };
  std::thread([self, id, operation, limit, events, session = updater_] {
    Answer result{true, Reply(nullptr), {}};
    try {
      if (operation == "updater.check") {
        Json found = limit ? session->check(*limit) : session->check();
        std::optional<UpdateFound> update;
        if (!found.is_null()) update = read_record<UpdateFound>(found);
        result.reply = Reply(write_json(update));
      } else if (operation == "updater.download") {
        session->download(events);
      } else if (operation == "updater.install") {
        session->install();
      } else {
        session->download_and_install(events);
      }
    } catch (const UpdateError& error) {
      result = Answer::failed(error.what(), FailureKind::Other);
    } catch (const std::exception&) {
      result = Answer::failed("The update could not be installed, so nothing changed.",
                              FailureKind::Other);
    }
    if (Bridge* bridge = self.data()) bridge->answer(id, std::move(result));
  }).detach();
}

std::shared_ptr<EventSink> Bridge::sink() { return std::make_shared<BridgeSink>(this); }

void Bridge::post(const Json& message) {
  QString text = to_qstring(to_compact(message));
  // Always queued, also from this thread: a reply made in place must not overtake the
  // events its command queued a moment earlier.
  QMetaObject::invokeMethod(
      this, [this, text] { Q_EMIT this->message(text); }, Qt::QueuedConnection);
}

void Bridge::send_event(const std::string& name, const Json& payload) {
  post(Json{{"event", name}, {"payload", payload}});
}

void Bridge::answer(int id, Answer answer) {
  Json message = {{"reply", id}, {"ok", answer.ok}};
  if (!answer.ok) {
    message["error"] = answer.error;
    message["kind"] = failure_kind_name(answer.kind);
  } else if (answer.reply.bytes) {
    const auto& bytes = *answer.reply.bytes;
    message["bytes"] =
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
            .toBase64()
            .toStdString();
  } else {
    message["value"] = std::move(answer.reply.json);
  }
  post(message);
}

bool Bridge::from_own_page() const { return is_own_page(window_.page()->url()); }

void Bridge::invoke(int id, const QString& command, const QString& args) {
  if (!from_own_page()) return;  // another page never hears from us
  std::string name = command.toStdString();
  auto parsed = parse_call_arguments(name, args.toStdString());
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    answer(id, Answer::failed(std::move(*refusal), FailureKind::Refused));
    return;
  }
  auto context = std::make_shared<CallContext>(CallContext{app_, sink(), caller_, name});
  QPointer<Bridge> self(this);
  bool taken = app_.dispatcher.dispatch(name, std::move(std::get<Json>(parsed)), context,
                                        [self, id](Answer a) {
                                          if (Bridge* bridge = self.data()) {
                                            bridge->answer(id, std::move(a));
                                          }
                                        });
  if (!taken) answer(id, Answer::failed(Dispatcher::not_found_text(name), FailureKind::Refused));
}

void Bridge::builtin(int id, const QString& operation, const QString& args) {
  if (!from_own_page()) return;
  std::string name = operation.toStdString();
  if (!context_.permissions.count(name)) {
    answer(id, Answer::failed(not_allowed_text(name), FailureKind::NotAllowed));
    return;
  }
  // Options that are not one object of sane depth count as none given.
  ParsedJson parsed = parse_json(args.toStdString());
  run_builtin(id, name, parsed.ok && parsed.root.is_object() ? parsed.root : Json::object());
}

void Bridge::run_builtin(int id, const std::string& operation, const Json& args) {
  // The updater's operations, where this build has none, are not the window's to use.
  if (operation.starts_with("updater.") && !updater_) {
    return answer(id, Answer::failed(kNoUpdater.text(), FailureKind::NotAllowed));
  }
  bool found = false;
  for_each([&](const auto& op) {
    using Op = std::remove_cvref_t<decltype(op)>;
    if (found || operation != op.name) return;
    found = true;
    auto options = try_read_record<typename Op::Options>(args);
    if (!options) return answer(id, Answer::failed(op.refusal, FailureKind::Refused));
    perform(id, op, *options);
  });
  if (!found) answer(id, Answer::failed(not_allowed_text(operation), FailureKind::NotAllowed));
}

template <class Op>
void Bridge::perform(int id, const Op& op, const typename Op::Options& options) {
  using A = typename Op::Answer;
  const std::string operation = op.name;
  // What the operation answers, written by its type: the table describes the same.
  auto ok = [this, id](auto&&... value) {
    if constexpr (std::is_void_v<A>) {
      static_assert(sizeof...(value) == 0);
      answer(id, {true, Reply(nullptr), {}});
    } else {
      answer(id, {true, Reply(write_json(static_cast<const A&>(value)...)), {}});
    }
  };
  auto fail = [&] { answer(id, Answer::failed(op.refusal, FailureKind::Refused)); };

  if constexpr (std::is_same_v<typename Op::Options, NoOptions>) {
    if constexpr (std::is_same_v<A, std::string>) {
      if (operation == "app.name") return ok(context_.product_name);
      if (operation == "app.version") return ok(context_.version);
      if (operation == "app.identifier") return ok(context_.identifier);
      if (operation == "window.title") return ok(window_.windowTitle().toStdString());
      if (operation == "window.theme") return ok(window_.theme().toStdString());
    } else if constexpr (std::is_same_v<A, bool>) {
      return ok(window_.shown_on_screen());
    } else if constexpr (std::is_same_v<A, std::vector<std::string>>) {
      std::vector<std::string> files;
      for (const auto& file : opened_files.take())
        files.push_back(file.toStdString());
      return ok(files);
    } else if (operation == "process.restart") {
      // A running job finishes first; the restart follows on this thread.
      QPointer<Bridge> self(this);
      std::thread([self, id, busy = job_running(app_.run_state)] {
        wait_while_busy(busy);
        QMetaObject::invokeMethod(qApp, [self, id] {
          if (!self) return;
          if (self->before_restart) self->before_restart();
          QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                  QCoreApplication::arguments().mid(1));
          self->answer(id, {true, Reply(nullptr), {}});
          QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
      }).detach();
      return;
    } else {
      return run_updater(id, operation, CheckOptions{});
    }
  } else if constexpr (std::is_same_v<typename Op::Options, EmitOptions>) {
    // Broadcast to the page's listeners, in order with everything else it receives.
    if (options.event.empty()) return fail();
    send_event(options.event, options.payload);
    return ok();
  } else if constexpr (std::is_same_v<typename Op::Options, ThemeOptions>) {
    if (options.theme && *options.theme != "light" && *options.theme != "dark") return fail();
    window_.set_theme(options.theme ? to_qstring(*options.theme) : QString());
    return ok();
  } else if constexpr (std::is_same_v<typename Op::Options, ColourOptions>) {
    QColor color(to_qstring(options.color));
    if (!color.isValid()) return fail();
    window_.set_background(color);
    return ok();
  } else if constexpr (std::is_same_v<typename Op::Options, CheckOptions>) {
    return run_updater(id, operation, options);
  } else {
    static_assert(std::is_same_v<typename Op::Options, DialogOptions>);
    open_dialog(id, options);
  }
}

namespace {
// How long the open dialog waits for its default folder to answer a look.
constexpr int kDefaultFolderAwaitedMs = 2000;

// Lists the folder, as a file dialog lists it: a drive's driver may answer a look at a folder's
// attributes from what the system keeps, and not the listing. Returns once the drive has
// answered (or the folder is not there).
void look_at_folder(const std::string& path) {
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) {
    char entries[4096];
    [[maybe_unused]] auto got = ::syscall(SYS_getdents64, folder.get(), entries, sizeof entries);
  }
}
}  // namespace

Bridge::~Bridge() {
  for (const auto& dialog : dialogs_) {
    if (auto* widget = qobject_cast<QWidget*>(dialog.data())) {
      widget->hide();
      widget->setParent(nullptr);
    }
  }
}

void Bridge::let_go_of_dialog(QObject* dialog, std::vector<std::string> shown) {
  std::erase_if(dialogs_, [dialog](const QPointer<QObject>& d) { return !d || d == dialog; });
  if (auto* widget = qobject_cast<QWidget*>(dialog)) {
    widget->hide();
    widget->setParent(nullptr);
  }
  QPointer<QObject> held(dialog);
  try {
    // The folder is closed only after the answer, since closing it may wait as well.
    std::thread([held, shown = std::move(shown)] {
      for (const auto& folder : shown) look_at_folder(folder);
      if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [held] { delete held.data(); }, Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to look with: the dialog stays, hidden.
  }
}

void Bridge::open_dialog(int id, const DialogOptions& options) {
  if (!options.default_path || hooks_.open_answer) return show_dialog(id, options, true);
  // Both ends run on the window's thread: whichever comes first shows the dialog.
  auto shown = std::make_shared<bool>(false);
  QPointer<Bridge> self(this);
  auto show = [self, id, options, shown](bool answered) {
    if (*shown || !self) return;
    *shown = true;
    self->show_dialog(id, options, answered);
  };
  QTimer::singleShot(kDefaultFolderAwaitedMs, this, [show] { show(false); });
  try {
    std::thread([show, path = *options.default_path] {
      look_at_folder(path);
      // The bridge is looked at on the window's thread, where it may have gone meanwhile.
      if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [show] { show(true); }, Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to look with: the timer shows the dialog at the home folder.
  }
}

void Bridge::show_dialog(int id, const DialogOptions& options, bool default_answered) {
  bool directory = options.directory;
  bool multiple = options.multiple;
  auto chosen = [multiple, directory](const QStringList& files) {
    Json value = nullptr;
    if (multiple && !directory) {
      value = Json::array();
      for (const auto& f : files) value.push_back(f.toStdString());
    } else if (!files.isEmpty()) {
      value = files.first().toStdString();
    }
    return value;
  };
  if (hooks_.open_answer) {
    if (auto files = hooks_.open_answer()) {
      return answer(id, {true, Reply(files->isEmpty() ? Json() : chosen(*files)), {}});
    }
  }
  auto* dialog = new QFileDialog(&window_);
  dialogs_.emplace_back(dialog);
  if (directory) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList filters = name_filters(options.filters);
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
  }
  if (options.title) dialog->setWindowTitle(to_qstring(*options.title));
  if (options.default_path)
    dialog->setDirectory(default_answered ? to_qstring(*options.default_path) : QDir::homePath());
  // The folders it shows, from the one it starts in.
  auto shown = std::make_shared<std::vector<std::string>>(
      std::vector<std::string>{dialog->directory().absolutePath().toStdString()});
  connect(dialog, &QFileDialog::directoryEntered, this,
          [shown](const QString& folder) { shown->push_back(folder.toStdString()); });
  QPointer<Bridge> self(this);
  auto settled = std::make_shared<bool>(false);
  connect(dialog, &QFileDialog::filesSelected, this,
          [self, id, settled, chosen](const QStringList& files) {
            if (*settled || !self) return;
            *settled = true;
            self->answer(id, {true, Reply(chosen(files)), {}});
          });
  QPointer<QObject> made(dialog);
  connect(dialog, &QDialog::finished, this, [self, id, settled, made, shown](int) {
    if (!self) return;
    // Let go once the signal has been handled.
    QMetaObject::invokeMethod(
        self.data(),
        [self, made, shown] {
          if (self && made) self->let_go_of_dialog(made.data(), *shown);
        },
        Qt::QueuedConnection);
    if (*settled) return;
    *settled = true;
    self->answer(id, {true, Reply(nullptr), {}});
  });
  dialog->open();
}

}  // namespace tovu::shell
