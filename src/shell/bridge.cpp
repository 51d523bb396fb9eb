#include "shell/bridge.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <thread>
#include <utility>

#include "command/run_state.hpp"
#include "lib/json_fields.hpp"
#include "lib/text.hpp"
#include "shell/main_window.hpp"
#include "update/session.hpp"

namespace tovu::shell {

namespace {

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

// The options of the built-in operations the page may call.
struct EmitOptions {
  std::string event;
  Json payload;
  static constexpr JsonRules kRules = JsonRules::Strict;
  static void fields(auto& self, auto&& field) {
    field("event", self.event);
    field("payload", self.payload, may_omit);
  }
};

struct ThemeOptions {
  std::optional<std::string> theme;
  static void fields(auto& self, auto&& field) { field("theme", self.theme); }
};

struct ColourOptions {
  std::string color;
  static void fields(auto& self, auto&& field) { field("color", self.color); }
};

struct FileFilter {
  std::string name = "Files";
  std::vector<std::string> extensions;
  static void fields(auto& self, auto&& field) {
    field("name", self.name);
    field("extensions", self.extensions);
  }
};

struct DialogOptions {
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  static void fields(auto& self, auto&& field) {
    field("directory", self.directory);
    field("multiple", self.multiple);
    field("filters", self.filters);
    field("title", self.title);
    field("defaultPath", self.default_path);
  }
};

// Whether an engine job is running now.
std::function<bool()> job_running(std::shared_ptr<RunState> state) {
  return [state] {
    return state &&
           state->with_slot([](RunState::Slot& slot) { return slot.has_value(); }).value_or(false);
  };
}

struct CheckOptions {
  std::optional<uint64_t> timeout;  // milliseconds
  static void fields(auto& self, auto&& field) { field("timeout", self.timeout); }
};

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
  }
}

void Bridge::run_updater(int id, const std::string& operation, const Json& args) {
  if (!updater_) return answer(id, Answer::failed(kNoUpdater.text(), FailureKind::NotAllowed));
  std::optional<std::chrono::milliseconds> limit;
  if (operation == "updater.check") {
    auto options = try_read_record<CheckOptions>(args);
    if (!options) return answer(id, Answer::failed("The update check can't use those options.",
                                                FailureKind::Refused));
    constexpr uint64_t kLongest = 3600000;  // an hour
    if (options->timeout) limit = std::chrono::milliseconds(std::min(*options->timeout, kLongest));
  }
  QPointer<Bridge> self(this);
  auto events = [self](const Json& event) {
    if (Bridge* bridge = self.data()) bridge->send_event("tovu:update-download", event);
  };
  std::thread([self, id, operation, limit, events, session = updater_] {
    Answer result{true, Reply(nullptr), {}};
    try {
      if (operation == "updater.check") {
        result.reply = Reply(limit ? session->check(*limit) : session->check());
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
  auto ok = [&](Json value) { answer(id, {true, Reply(std::move(value)), {}}); };
  // Options that do not fit the operation.
  auto fail = [&](std::string text) {
    answer(id, Answer::failed(std::move(text), FailureKind::Refused));
  };

  if (operation == "app.name") return ok(context_.product_name);
  if (operation == "app.version") return ok(context_.version);
  if (operation == "app.identifier") return ok(context_.identifier);
  if (operation == "window.title") return ok(window_.windowTitle().toStdString());
  if (operation == "window.is_visible") return ok(window_.shown_on_screen());
  if (operation == "window.theme") return ok(window_.theme().toStdString());
  if (operation == "window.opened_files") {
    Json files = Json::array();
    for (const auto& file : std::exchange(opened_at_start, {})) files.push_back(file.toStdString());
    return ok(std::move(files));
  }
  if (operation == "event.emit") {
    // Broadcast to the page's listeners, in order with everything else it receives.
    auto emit = try_read_record<EmitOptions>(args);
    if (!emit || emit->event.empty()) return fail("An event needs a name.");
    send_event(emit->event, emit->payload);
    return ok(nullptr);
  }
  if (operation == "window.set_theme") {
    auto theme = try_read_record<ThemeOptions>(args);
    if (!theme || (theme->theme && *theme->theme != "light" && *theme->theme != "dark")) {
      return fail("The window theme must be \u201Clight\u201D, \u201Cdark\u201D or null.");
    }
    window_.set_theme(theme->theme ? to_qstring(*theme->theme) : QString());
    return ok(nullptr);
  }
  if (operation == "window.set_background_color") {
    auto colour = try_read_record<ColourOptions>(args);
    QColor color = colour ? QColor(to_qstring(colour->color)) : QColor();
    if (!color.isValid()) return fail("That is not a colour the window can use.");
    window_.set_background(color);
    return ok(nullptr);
  }
  if (operation.starts_with("updater.")) return run_updater(id, operation, args);
  if (operation == "process.restart") {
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
  }
  if (operation == "dialog.open") {
    auto options = try_read_record<DialogOptions>(args);
    if (!options) return fail("The open dialog can't use those options.");
    bool directory = options->directory;
    bool multiple = options->multiple;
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
        if (files->isEmpty()) return ok(nullptr);
        return ok(chosen(*files));
      }
    }
    auto* dialog = new QFileDialog(&window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (directory) {
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
      dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      QStringList filters = name_filters(options->filters);
      if (!filters.isEmpty()) dialog->setNameFilters(filters);
    }
    if (options->title) dialog->setWindowTitle(to_qstring(*options->title));
    if (options->default_path) dialog->setDirectory(to_qstring(*options->default_path));
    QPointer<Bridge> self(this);
    auto settled = std::make_shared<bool>(false);
    connect(dialog, &QFileDialog::filesSelected, this,
            [self, id, settled, chosen](const QStringList& files) {
              if (*settled || !self) return;
              *settled = true;
              self->answer(id, {true, Reply(chosen(files)), {}});
            });
    connect(dialog, &QDialog::finished, this, [self, id, settled](int) {
      if (*settled || !self) return;
      *settled = true;
      self->answer(id, {true, Reply(nullptr), {}});
    });
    dialog->open();
    return;
  }
  answer(id, Answer::failed(not_allowed_text(operation), FailureKind::NotAllowed));
}

}  // namespace tovu::shell
