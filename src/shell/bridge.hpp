#pragma once
// The page's way to the native side, published on the web channel as "tovu". Commands go
// to the dispatcher (in place on this thread, or as tasks on its pool); the shell's own
// operations are checked against the context's permission list. Every reply and event
// reaches the page through one signal, in the order made: events that a command emits
// arrive before its result.
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "command/app.hpp"
#include "shell/builtins.hpp"
#include "shell/context.hpp"
#include "shell/single_instance.hpp"
#include "shell/window_hooks.hpp"

namespace tovu {
class UpdateSession;
}

namespace tovu::shell {

class MainWindow;

class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(App& app, const ApplicationContext& context, const WindowHooks& hooks,
         MainWindow& window, QObject* parent = nullptr);
  // The open dialogs still up are asked to end, and not waited for.
  ~Bridge() override;

  // Calls of the page. `args` is one JSON object as text.
  Q_INVOKABLE void invoke(int id, const QString& command, const QString& args);
  Q_INVOKABLE void builtin(int id, const QString& operation, const QString& args);

  // Any thread: queues an event for the page behind everything queued before it.
  void send_event(const std::string& name, const Json& payload);
  std::shared_ptr<EventSink> sink();

  // Called before the application restarts itself.
  std::function<void()> before_restart;
  // The files this start and later ones were given (the menu entry's "Open with"); the page
  // takes them through "window.opened_files" when it can open them, and hears of later ones
  // as the event kOpenedFilesEvent (single_instance.hpp).
  FilesForPage opened_files{[this](const std::string& name, const Json& payload) {
    send_event(name, payload);
  }};

 Q_SIGNALS:
  void message(const QString& json);

 private:
  void post(const Json& message);
  // Whether the window shows our own page, the only one that may use the bridge.
  bool from_own_page() const;
  void answer(int id, Answer answer);
  // One of the shell's own operations, by the table in builtins.hpp.
  void run_builtin(int id, const std::string& operation, const Json& args);
  template <class Op>
  void perform(int id, const Op& op, const typename Op::Options& options);
  // The updater's operations, each on a thread of its own.
  void run_updater(int id, const std::string& operation, const builtins::CheckOptions& options);
  // The open dialog, in a process of its own (open_dialog.hpp) whose answer a thread of its own
  // reads: nothing the dialog looks at, on whatever drive, holds up the window's thread. The
  // answer reaches the window through dialog_answered. With the tests' hook set, its answer
  // stands for the dialog's. One is up at a time: another asked meanwhile is answered as cancelled.
  struct DialogProcess;
  void open_dialog(int id, const builtins::DialogOptions& options);
  void dialog_answered(int id, const std::shared_ptr<DialogProcess>& process, Json reply);
  // What the window's bar says while dialogs are up does: brings them back over the window
  // (a click on the window may have raised it over them), or cancels them, ending their
  // processes, and the page hears that they were cancelled.
  void bring_dialogs_back();
  void cancel_dialogs();

  App& app_;
  const ApplicationContext& context_;
  const WindowHooks& hooks_;
  MainWindow& window_;
  std::shared_ptr<Caller> caller_;
  std::shared_ptr<UpdateSession> updater_;
  // The dialogs up now: the window takes no input meanwhile.
  std::vector<std::shared_ptr<DialogProcess>> dialogs_;
};

// The refusal of a built-in operation the permission list does not grant.
std::string not_allowed_text(const std::string& operation);

}  // namespace tovu::shell
