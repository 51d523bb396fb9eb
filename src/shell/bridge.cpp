#include "shell/bridge.hpp"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "command/run_state.hpp"
#include "lib/child_process.hpp"
#include "lib/json_fields.hpp"
#include "lib/text.hpp"
#include "lib/unique_fd.hpp"
#include "shell/builtins.hpp"
#include "shell/main_window.hpp"
#include "shell/open_dialog.hpp"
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
  // The page reads what the engine runs from here, whoever started it.
  if (app.run_state) app.run_state->watch(sink());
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

// A dialog's process, shared by the window and the thread that reads its answer.
struct Bridge::DialogProcess {
  std::mutex mutex;
  // The process's own handle (a pidfd): a signal through it reaches that process and no other,
  // whenever it is sent.
  UniqueFd handle;
  // On the window's thread only: the call the dialog answers, and the dialog's standard input,
  // where kShowDialogAgain brings the dialog back.
  int id = 0;
  UniqueFd input;
  // Cancelled from the window (under the mutex): a process whose handle comes after is ended
  // as soon as it has one.
  bool cancelled = false;
};

namespace {
// How long a dialog's process is given to end by itself once it has answered (Qt's dialog
// writes where it was last), before it is stopped.
constexpr std::chrono::seconds kDialogEndAwaited{5};
// How long a stopped dialog's process is waited for before a thread of its own is left to reap
// it: one that showed a drive that stopped answering may not end until the drive answers.
constexpr std::chrono::milliseconds kDialogReapedWithin{500};
}  // namespace

Bridge::~Bridge() {
  // The dialogs still up go with the window. Nothing waits for their processes, which their
  // threads reap.
  for (const auto& process : dialogs_) {
    std::lock_guard lock(process->mutex);
    if (process->handle)
      ::syscall(SYS_pidfd_send_signal, process->handle.get(), SIGTERM, nullptr, 0);
  }
  // The window's bar calls on this bridge.
  window_.stop_waiting_for_dialog();
}

void Bridge::open_dialog(int id, const DialogOptions& options) {
  if (hooks_.open_answer) {
    if (auto files = hooks_.open_answer()) {
      std::vector<std::string> chosen;
      for (const auto& file : *files) chosen.push_back(file.toStdString());
      return answer(id, {true, Reply(dialog_reply(options, chosen.empty() ? std::nullopt
                                                                          : std::optional(chosen))),
                         {}});
    }
  }
  // One dialog at a time: a second asked while one is up (a double click that reached the page
  // before the window stopped taking input) brings that one back, and is answered as cancelled.
  if (!dialogs_.empty()) {
    bring_dialogs_back();
    return answer(id, {true, Reply(nullptr), {}});
  }
  const QRect frame = window_.frameGeometry();
  ChildSpec spec;
  spec.argv = {QCoreApplication::applicationFilePath().toStdString(),
               kOpenDialogArgument,
               to_compact(write_json(options)),
               std::to_string(window_.winId()),
               QString("%1,%2,%3,%4")
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height())
                   .toStdString(),
               window_.chosen_theme().toStdString()};
  spec.stdout_mode = OutputMode::Pipe;
  spec.stderr_mode = OutputMode::Inherit;
  // The dialog reads its standard input from the window; the window never waits to write there.
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "tovu: the open dialog could not be shown: no pipe to reach it\n");
    return answer(id, {true, Reply(nullptr), {}});
  }
  auto dialog_input = std::make_shared<UniqueFd>(input[0]);
  spec.stdin_fd = input[0];
  // The thread that starts it waits for it to its end, so it may die with that thread.
  spec.die_with_parent = true;
  auto process = std::make_shared<DialogProcess>();
  process->id = id;
  process->input.reset(input[1]);
  ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
  QPointer<Bridge> self(this);
  // Reaches the window's thread, where the bridge may have gone meanwhile.
  auto answered = [self, id, process, options](std::optional<std::vector<std::string>> chosen) {
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app,
          [self, id, process, options, chosen = std::move(chosen)] {
            if (self) self->dialog_answered(id, process, dialog_reply(options, chosen));
          },
          Qt::QueuedConnection);
  };
  try {
    std::thread([spec = std::move(spec), process, answered, dialog_input] {
      std::optional<ChildProcess> child;
      try {
        child.emplace(ChildProcess::start(spec));
        dialog_input->reset();
      } catch (const ChildError& error) {
        std::fprintf(stderr, "tovu: the open dialog could not be shown: %s\n", error.what());
        return answered(std::nullopt);
      }
      {
        std::lock_guard lock(process->mutex);
        process->handle.reset(static_cast<int>(::syscall(SYS_pidfd_open, child->pid(), 0)));
        if (process->cancelled && process->handle)
          ::syscall(SYS_pidfd_send_signal, process->handle.get(), SIGTERM, nullptr, 0);
      }
      UniqueFd out = child->take_stdout();
      std::optional<std::string> line = LineReader(out.get()).next();
      answered(line ? read_dialog_answer(*line) : std::nullopt);
      out.reset();
      try {
        if (!child->wait_for(kDialogEndAwaited))
          child->stop_group_or_let_go(std::chrono::milliseconds(0), kDialogReapedWithin);
      } catch (const ChildError&) {
        // The system cannot tell of it: nothing more to wait for.
      }
      std::lock_guard lock(process->mutex);
      process->handle.reset();
    }).detach();
  } catch (const std::system_error&) {
    std::fprintf(stderr, "tovu: the open dialog could not be shown: no thread to wait for it\n");
    return answer(id, {true, Reply(nullptr), {}});
  }
  // As under a modal dialog, the page takes no input while a dialog is up; the window says so.
  dialogs_.push_back(process);
  window_.wait_for_dialog([this] { bring_dialogs_back(); }, [this] { cancel_dialogs(); });
}

void Bridge::dialog_answered(int id, const std::shared_ptr<DialogProcess>& process, Json reply) {
  // A dialog cancelled from the window has been answered already.
  if (std::erase(dialogs_, process) == 0) return;
  if (dialogs_.empty()) window_.stop_waiting_for_dialog();
  answer(id, {true, Reply(std::move(reply)), {}});
}

void Bridge::bring_dialogs_back() {
  for (const auto& process : dialogs_) {
    // A dialog that does not read (it waits on a drive) is not waited for.
    (void)::write(process->input.get(), kShowDialogAgain, std::strlen(kShowDialogAgain));
  }
}

void Bridge::cancel_dialogs() {
  for (const auto& process : std::exchange(dialogs_, {})) {
    {
      std::lock_guard lock(process->mutex);
      process->cancelled = true;
      if (process->handle)
        ::syscall(SYS_pidfd_send_signal, process->handle.get(), SIGTERM, nullptr, 0);
    }
    answer(process->id, {true, Reply(nullptr), {}});
  }
  window_.stop_waiting_for_dialog();
}

}  // namespace tovu::shell
