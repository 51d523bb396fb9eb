/*
 * Turns the media functions into dispatcher commands: handlers unpack typed arguments, call the
 * function that does the work, and pass its result back. Refusals the handlers here find
 * themselves leave as CommandError. Probing needs a working ffprobe, found anew through
 * locate_ffmpeg on each call, whereas clearing the cache depends on the app's run state being
 * idle.
 */
#include "media/commands.hpp"

#include "command/app.hpp"
#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "command/run_state.hpp"
#include "lib/files.hpp"
#include "lib/paths.hpp"
#include "media/caches.hpp"
#include "media/ffmpeg_location.hpp"
#include "media/media_view.hpp"
#include "media/probe.hpp"

namespace tovu {

namespace {

constexpr const char* kBusyText = "Tovu is working on something. Try again when it has finished.";

struct WindowArgs {
  std::string file_hash;
  uint64_t offset = 0;
  uint64_t max = 0;
  static void fields(auto& self, auto&& field) {
    field("fileHash", self.file_hash);
    field("offset", self.offset);
    field("max", self.max);
  }
};

VideoProbe probe_video(CallContext& call, const PathArgs& args) {
  const std::string& path = args.path;
  if (auto refusal = check_source_paths({path})) throw CommandError(*refusal);
  // The path has passed the source check by now, and the file opened here goes to probe_with
  // together with its path.
  OpenedFile video = open_video(path);
  auto ffprobe = locate_ffmpeg(call.app);
  if (!ffprobe) {
    throw CommandError(std::string("ffmpeg, the video engine Tovu uses, was not found. Install "
                                   "it with: ") +
                       kFfmpegInstallHint);
  }
  return probe_with(ffprobe->string(), path, video);
}

uint64_t clear_cache(CallContext& call) {
  // The run state stays locked while the folders are emptied, so no engine job can start
  // and write into them meanwhile.
  auto freed = run_state_of(call.app).with_slot([](RunState::Slot& slot) {
    // A filled slot means a run is under way, so nothing is removed and the inner optional stays
    // empty.
    return slot ? std::optional<uint64_t>() : std::optional<uint64_t>(empty_cache_folders());
  });
  // Two layers are unpacked: an empty outer optional means with_slot gave no answer, an empty
  // inner one means busy. Having freed 0 bytes is a present value, so empty caches still count as
  // success.
  if (!freed) throw CommandError(kSomethingWentWrong);
  if (!*freed) throw CommandError(kBusyText, FailureKind::Busy);
  return **freed;
}

}  // namespace

void register_media_commands(Dispatcher& dispatcher) {
  dispatcher.add(command("health", Runs::Task, [](CallContext& call) { return health(call.app); }));
  dispatcher.add(command<PathArgs>("probe_video", Runs::Task, probe_video));
  dispatcher.add(command<FileHashArgs>(
      "media", Runs::Task,
      [](CallContext&, const FileHashArgs& args) { return media_view(args.file_hash); }));
  dispatcher.add(command<SpanArgs>("media_peaks", Runs::Task, [](CallContext&, const SpanArgs& args) {
    return media_peaks(args.file_hash, args.start_s, args.end_s);
  }));
  dispatcher.add(
      command<WindowArgs>("growing_preview", Runs::Task, [](CallContext&, const WindowArgs& args) {
        // RawBytes marks the answer as bytes: an 8-byte length, then the window.
        return RawBytes{growing_preview(args.file_hash, args.offset, args.max)};
      }));
  dispatcher.add(command("cache_size", Runs::Task, [](CallContext&) { return cache_size(); }));
  dispatcher.add(command("clear_cache", Runs::Task, clear_cache));
}

}  // namespace tovu
