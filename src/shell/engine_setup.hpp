#pragma once
// What the web engine is started with: its command-line flags, and malloc's settings for the
// helper processes it starts.
#include <QByteArray>

namespace tovu::shell {

// The flags the engine reads from QTWEBENGINE_CHROMIUM_FLAGS: the given ones, plus ours
// where the given ones lack them.
//
// The window stays hidden until its page says it is ready, and Chromium slows the timers and
// the renderer of a page it deems hidden (a 5 ms timer there fires after hundreds): the page
// runs at full pace from its first line.
//
// V8 runs with its compilers: its lite mode (interpreted only) keeps a few MiB out of the
// renderer but makes every script several times slower, which a large library feels on each
// keystroke (bench/screens.mjs measures both). A --js-flags of the user's own is passed on.
//
// The page is drawn in tiles, each kept in memory whole once anything is drawn on it. The
// interface is mostly plain ground with a few things on it, so tiles of 128 pixels rather
// than the engine's 256 keep a quarter of the memory for an isolated title or card (a few MiB
// during the landing). A tile size of the user's own is left alone.
QByteArray engine_flags(const QByteArray& given);

// The engine's helper processes (its zygotes, and the renderers forked from them) read
// malloc's settings from GLIBC_TUNABLES when they start. Two arenas and a fixed mmap
// threshold keep the renderer's thread pools from each holding on to freed memory. Held only
// while the engine starts its helpers; afterwards the variable is as it was, so the app's own
// children run with malloc's defaults (or the user's settings).
class HelperMallocSettings {
 public:
  HelperMallocSettings();
  ~HelperMallocSettings();
  HelperMallocSettings(const HelperMallocSettings&) = delete;
  HelperMallocSettings& operator=(const HelperMallocSettings&) = delete;

 private:
  bool had_;
  QByteArray before_;
};

}  // namespace tovu::shell
