/*
 * Registers the commands that read a video or its previews, taking arguments by name from Args and
 * turning results into a Reply. The names and types declared with each CommandDef must match what
 * its handler asks for.
 */
#include "media/media_intake_commands.hpp"

#include "lib/app.hpp"
#include "lib/paths.hpp"
#include "media/ffmpeg_location.hpp"
#include "media/media_view.hpp"
#include "media/probe.hpp"

namespace tovu {

namespace {

Reply probe_video(CallContext& call, const Args& args) {
  std::string path = args.text("path");
  if (auto refusal = check_source_paths({path})) throw CommandError(*refusal);
  std::error_code ec;
  // The error code keeps exists from throwing, so a path that can't be examined is also answered
  // as no such file.
  if (!std::filesystem::exists(path, ec)) throw CommandError("No such file: " + path);
  // Looked up only once the path is accepted, so a wrong path is reported before a missing
  // ffprobe.
  auto ffprobe = locate_ffmpeg(call.app);
  if (!ffprobe) {
    throw CommandError(std::string("ffmpeg, the video engine Tovu uses, was not found. Install "
                                   "it with: ") +
                       kFfmpegInstallHint);
  }
  return probe_with(ffprobe->string(), path);
}

}  // namespace

void register_media_intake_commands(Dispatcher& dispatcher) {
  dispatcher.add(CommandDef{"probe_video", Runs::Task, {{"path", ArgType::Text}}, probe_video});
  dispatcher.add(CommandDef{
      "media",
      Runs::Task,
      {{"fileHash", ArgType::Text}},
      [](CallContext&, const Args& args) -> Reply { return media_view(args.text("fileHash")); }});
  dispatcher.add(
      CommandDef{"growing_preview",
                 Runs::Task,
                 {{"fileHash", ArgType::Text}, {"offset", ArgType::Size}, {"max", ArgType::Size}},
                 [](CallContext&, const Args& args) {
                   // Sent raw because the answer is binary: a length header followed by file
                   // bytes.
                   return Reply::raw(growing_preview(args.text("fileHash"), args.count("offset"),
                                                     args.count("max")));
                 }});
}

}  // namespace tovu
