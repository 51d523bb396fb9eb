// The window's start-up: settles the work folder, hands a second start to the first,
// builds the context, the window, its bridge and the app:// scheme, runs the setup step
// and the event loop.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "app/commands.hpp"
#include "app/startup.hpp"
#include "command/app.hpp"
#include "command/run_state.hpp"
#include "command/stopped_jobs.hpp"
#include "lib/files.hpp"
#include "lib/text.hpp"
#include "shell/asset_table.hpp"
#include "shell/bridge.hpp"
#include "shell/context.hpp"
#include "shell/engine_setup.hpp"
#include "shell/local_files.hpp"
#include "shell/main_window.hpp"
#include "shell/open_dialog.hpp"
#include "shell/quit_signals.hpp"
#include "shell/scheme_handler.hpp"
#include "shell/single_instance.hpp"
#include "shell/start_up_memory.hpp"
#include "shell/window_hooks.hpp"
#include "shell/window_services.hpp"

// The shell's resources live in a static library, so they are brought in by hand.
static void init_shell_resources() {
  Q_INIT_RESOURCE(shell);
}

namespace tovu {

namespace {

// How long the exit waits for the commands still running once the window has closed.
constexpr std::chrono::seconds kTasksAwaitedAtExit{10};
// How long the exit waits for the running engine job to stop (asked to, then killed).
constexpr std::chrono::seconds kJobStopAwaitedAtExit{5};

// Whether `work`, run on a thread of its own, has ended within `limit`. The thread is left
// behind when it has not; the process is then about to end.
bool ended_within(std::function<void()> work, std::chrono::milliseconds limit) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  std::thread([work = std::move(work), ended] {
    work();
    ended->set_value();
  }).detach();
  return done.wait_for(limit) == std::future_status::ready;
}

// Whether every task of the pool has ended within `limit`.
bool tasks_ended_within(TaskPool& pool, std::chrono::milliseconds limit) {
  return ended_within([&pool] { pool.wait_idle(); }, limit);
}

// Stops the running engine job, off the window's thread: a stop waiting on the run state or on
// the engine holds up the window's closing for a while at most.
void stop_job_at_exit(const std::shared_ptr<RunState>& state) {
  if (!ended_within([state] { state->stop_at_exit(); }, kJobStopAwaitedAtExit))
    std::fprintf(stderr, "tovu: the running job was still being stopped at the exit\n");
}

// The folder of the web view's own data (local storage, caches): the variable when set,
// else app.tovu.desktop under the XDG data home.
QString web_data_folder(bool* from_variable) {
  auto set = env_text("WEBVIEW2_USER_DATA_FOLDER");
  *from_variable = set && !set->empty();
  if (*from_variable) return QString::fromStdString(*set);
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + "/.local/share";
  return data + "/app.tovu.desktop";
}

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("missing resource " + path.toStdString());
  return QString::fromUtf8(file.readAll());
}

void add_script(QWebEngineProfile& profile, const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  profile.scripts()->insert(script);
}

}  // namespace

int run_window(int argc, char** argv) {
  // The window's open dialog, started by the window in a process of its own.
  if (argc >= 2 && std::strcmp(argv[1], shell::kOpenDialogArgument) == 0)
    return shell::run_open_dialog(argc, argv);
  // The web engine hands frames of the whole window through malloc while anything moves;
  // with glibc's sliding threshold such blocks soon come from the heap instead of their own
  // mappings and stay with the process once freed. A fixed threshold gives them back.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  prepare_process_environment();
  shell::register_app_scheme();
  init_shell_resources();
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", shell::engine_flags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The token the desktop gave this start to come forward with, read before Qt takes it: a
  // later start hands it to the running window, which comes forward with it.
  const QString activation = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  QApplication application(argc, argv);
  shell::name_application();
  QApplication::setApplicationVersion(TOVU_VERSION);
  QApplication::setQuitOnLastWindowClosed(true);
  if (auto icon = shell::find_asset("/window-icons/light.png")) {
    QPixmap picture;
    picture.loadFromData(reinterpret_cast<const uchar*>(icon->bytes.data()),
                         static_cast<uint>(icon->bytes.size()));
    QApplication::setWindowIcon(QIcon(picture));
  }

  bool several = false;
  QString data_folder = web_data_folder(&several);
  // Files given to this start (the menu entry's "Open with", a drop on the launcher) go to
  // the running window, whose page takes them on any screen, or else wait for this window's
  // page to take them.
  QStringList given = shell::files_from_arguments(argc, argv);
  std::unique_ptr<shell::SingleInstance> guard;
  // Without a folder only this user can reach, this start runs on its own.
  const QString key = several ? QString() : shell::instance_key(data_folder);
  if (!key.isEmpty()) {
    guard = std::make_unique<shell::SingleInstance>(key);
    switch (guard->hand_over_to_running(given, activation)) {
      case shell::HandOver::Taken:
        return 0;
      case shell::HandOver::TakenInPart:
        std::fprintf(stderr, "%s\n",
                     shell::files_left_out_text(guard->files_left_out()).toUtf8().constData());
        return 1;
      case shell::HandOver::Unheard:
        std::fprintf(stderr, "%s\n",
                     given.isEmpty() ? shell::kWindowDidNotAnswer : shell::kFilesNotHandedOver);
        return 1;
      case shell::HandOver::First:
        break;
    }
  }

  App app;
  auto grants = std::make_shared<shell::WindowGrants>();
  app.grants = grants;
  place_app_services(app);

  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<shell::MainWindow> window;
  std::unique_ptr<shell::Bridge> bridge;
  std::unique_ptr<QWebChannel> channel;
  shell::ApplicationContext context;
  try {
    context = shell::build_context_on_large_stack(shell::window_hooks());

    {
      // The engine starts its helper processes while the first profile is made.
      shell::HelperMallocSettings helpers;
      profile = std::make_unique<QWebEngineProfile>(QStringLiteral("tovu"));
    }
    profile->setPersistentStoragePath(data_folder + "/webview");
    profile->setCachePath(data_folder + "/webview-cache");
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    auto* scheme =
        new shell::AppSchemeHandler(grants, context.content_security_policy, profile.get());
    profile->installUrlSchemeHandler(shell::kScheme, scheme);
    add_script(*profile, "qwebchannel", read_resource(":/qtwebchannel/qwebchannel.js"));
    add_script(*profile, "tovu-bridge", read_resource(":/tovu/bridge.js"));

    window = std::make_unique<shell::MainWindow>(context.window, profile.get());
    bridge = std::make_unique<shell::Bridge>(app, context, shell::window_hooks(), *window);
    bridge->opened_files.hand(given);
    channel = std::make_unique<QWebChannel>();
    channel->registerObject(QStringLiteral("tovu"), bridge.get());
    window->page()->setWebChannel(channel.get());
    shell::install_window_services(app, *window);
    // The page starts loading before the rest of start-up: the web engine brings up its
    // renderer meanwhile, and nothing the page asks of us is answered before the event loop
    // runs, by when the commands are in place and the setup step under way.
    window->load(QUrl(QStringLiteral("app://tovu") + QString::fromStdString(context.window.page)));
    // The native window is made now, while the page loads, rather than when the page asks to
    // be shown.
    window->winId();
    // Once the page's document is answered, the renderer spends a while starting up before it
    // asks for anything else: the window is shown off screen meanwhile, so that its page is
    // drawn by the time it appears.
    scheme->after_first_page = [w = window.get()] { w->draw_off_screen(); };
    register_all_commands(app.dispatcher);

    window->on_drag = [b = bridge.get()](const QString& kind, const QStringList& paths) {
      Json list = Json::array();
      for (const auto& p : paths) list.push_back(p.toStdString());
      const char* event = kind == "drop"   ? "tovu://drag-drop"
                          : kind == "over" ? "tovu://drag-enter"
                                           : "tovu://drag-leave";
      b->send_event(event, Json{{"paths", list}});
    };

    if (guard && !guard->listen(shell::take_later_starts(
                     [w = window.get()](const QString& activation) {
                       w->show_and_focus(activation);
                     },
                     bridge->opened_files))) {
      std::fprintf(stderr, "tovu: another start could not be handed to this window\n");
    }
    bridge->before_restart = [&guard] {
      if (guard) guard->close();
    };

    // Setup: the window appears after 4 seconds even if the page never says it is ready.
    QTimer::singleShot(4000, window.get(), [w = window.get()] {
      w->show_on_screen();
    });
    // The setup step walks the folders and logos it grants, which may lie on a drive that does
    // not answer: it runs as a task, off the window's thread, and a local file the page asks for
    // meanwhile waits a while for its grants.
    auto setup = std::make_shared<std::promise<void>>();
    scheme->await_grants(setup->get_future().share());
    app.dispatcher.pool().submit([&app, setup] {
      try {
        run_setup_step(app);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "tovu: the setup step failed: %s\n", e.what());
      }
      setup->set_value();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while building Tovu: %s\n", e.what());
    return 1;
  }

  // The start-up's work (commands on worker threads, the web engine's own) leaves freed
  // memory in malloc's per-thread arenas, which keep it: once the page has settled, it goes
  // back to the system. Once the start-up landing is over too, so do the pages of the code
  // that only starting ran.
  QObject::connect(
      window.get(), &QWebEngineView::loadFinished, window.get(),
      [w = window.get()] {
        QTimer::singleShot(2000, w, [] { ::malloc_trim(0); });
        QTimer::singleShot(5000, w, [] { shell::release_start_up_code(); });
      },
      Qt::SingleShotConnection);

  // Asked to exit, and on exit: no engine job outlives the window, and no later start's
  // files are taken by a window on its way out.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, [&app, &guard] {
    // A command waiting for a lock another process holds gives up, undoing what it did, so
    // that the tasks the exit waits for all end.
    FileLock::stop_waiting();
    if (guard) guard->stop_taking();
    stop_job_at_exit(app.run_state);
  });
  // Asked by the system to end, the window ends as when it is closed, its socket removed.
  // Installed last: the web engine sets up its own handling of these signals while it starts.
  shell::quit_on_termination_signals();
  int status = application.exec();
  stop_job_at_exit(app.run_state);
  window->page()->setWebChannel(nullptr);
  // The web view's own files are written as it goes; the tasks still running are waited for a
  // while. One held up past that (on a drive that stopped answering, say) is not waited for:
  // the process ends without it, as after a kill, which every write of ours outlasts, rather
  // than staying on with no window and keeping the next start from opening one.
  channel.reset();
  bridge.reset();
  window.reset();
  profile.reset();
  const bool tasks_ended = tasks_ended_within(app.dispatcher.pool(), kTasksAwaitedAtExit);
  // A job stopped that has not ended yet (on a drive that stopped answering) leaves what it was
  // making to a process that outlives this one.
  hand_over_stopped_jobs();
  if (!tasks_ended) {
    std::fprintf(stderr, "tovu: a command was still running at the exit and was left\n");
    if (guard) guard->close();
    std::fflush(nullptr);
    ::_exit(status);
  }
  return status;
}

}  // namespace tovu
