/*
 * Fills in what the context's defaults leave empty: version, page policy, grants and the updater's
 * settings. build_context does the work from the hooks. build_context_on_large_stack runs it on a
 * temporary thread and hands back its result or exception.
 */
#include "shell/context.hpp"

#include <QThread>
#include <exception>
#include <stdexcept>

#include "update/updater.hpp"

namespace tovu::shell {

ApplicationContext build_context(const WindowHooks& hooks) {
  ApplicationContext context;
  context.version = TOVU_VERSION;
  // Local files are served under the page's own origin (app://tovu/local/...), so 'self'
  // covers them; the bridge travels over the web channel, not the network.
  context.content_security_policy =
      "default-src 'self'; "
      "img-src 'self' data: blob:; "
      "media-src 'self' blob:; "
      "style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; "
      "connect-src 'self'";
  context.permissions = {
      "app.name",           "app.version",           "app.identifier", "dialog.open",
      "window.theme",       "window.set_theme",      "window.set_background_color",
      "window.is_visible",  "window.title",          "process.restart", "event.emit",
      "window.opened_files",
      "updater.check",      "updater.download",      "updater.install",
      "updater.download_and_install",
  };
  // Both fields are set together, because has_updater() looks only at the key; with an empty key
  // both stay empty.
  if (!hooks.update_public_key.empty()) {
    context.update_endpoint = update_feed_url();
    context.update_pubkey = hooks.update_public_key;
  }
  return context;
}

ApplicationContext build_context_on_large_stack(const WindowHooks& hooks) {
  ApplicationContext context;
  std::exception_ptr failure;
  QThread* thread = QThread::create([&] {
    try {
      context = build_context(hooks);
    } catch (...) {
      // An exception escaping the thread would end the process, so it is kept for the caller's
      // thread to rethrow.
      failure = std::current_exception();
    }
  });
  thread->setStackSize(8u * 1024u * 1024u);
  thread->start();
  // The thread writes to this function's locals, so they are read only once it has ended.
  thread->wait();
  delete thread;
  if (failure) std::rethrow_exception(failure);
  return context;
}

}  // namespace tovu::shell
