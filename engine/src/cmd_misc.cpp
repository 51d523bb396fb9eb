// fetch (a video from a link on this computer), share, and mcp (a small stdio server).
#include <iostream>
#include <string>

#include "commands.hpp"
#include "db.hpp"
#include "files.hpp"
#include "lib/digest.hpp"
#include "lib/json.hpp"
#include "lib/media_span.hpp"
#include "lib/text.hpp"
#include "media.hpp"
#include "output.hpp"
#include "proc.hpp"
#include "project.hpp"

namespace tovu::standin {
namespace {

// The host of an http(s) link, lower-cased; none for anything else.
std::optional<std::string> link_host(const std::string& url) {
  std::string rest;
  if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("https://", 0) == 0) {
    rest = url.substr(8);
  } else {
    return std::nullopt;
  }
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    host = authority.substr(0, authority.find(']') + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

std::string link_title(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  auto scheme = path.find("://");
  path = scheme == std::string::npos ? path : path.substr(scheme + 3);
  auto slash = path.find('/');
  std::string last = slash == std::string::npos ? "" : path.substr(path.rfind('/') + 1);
  auto dot = last.rfind('.');
  if (dot != std::string::npos && dot > 0) last = last.substr(0, dot);
  return last;
}

}  // namespace

int run_fetch(const Args& args) {
  std::string url = args.positional[0];
  open_engine_db();
  progress("tool",
           args.has("update") ? Json{{"message", "updating the link reader"}} : Json::object());
  auto host = link_host(url);
  if (!host) throw UsageError("fetch needs an http:// or https:// link");
  if (*host != "127.0.0.1" && *host != "localhost" && *host != "[::1]") {
    throw JobError{1, "Tovu couldn't reach that site."};
  }
  std::string title = link_title(url);
  progress("fetch", {{"message", title.empty() ? "downloading the video" : title}});
  Blake2b16 digest;
  digest.update(url);
  std::string id11 = digest.hex_digest().substr(0, 11);
  // Only the web protocols: a link must not lead ffmpeg to files or other protocols.
  const std::string protocols = "http,https,tcp,tls";
  std::string probe_out;
  ToolRun probe = run_tool_capture({tool_path("ffprobe"), "-v", "error", "-protocol_whitelist",
                                    protocols, "-print_format", "json", "-show_format",
                                    "-show_streams", url},
                                   probe_out);
  if (probe.exit_code != 0) throw JobError{1, "Tovu couldn't reach that site."};
  // The video offered is as long as its picture runs, which is what the download is read for.
  const double duration = stated_length_s(Json::parse(probe_out, nullptr, false)).value_or(0);
  std::string message = title.empty() ? "downloading the video" : title;
  // "From links" is one of Tovu's own folders in the output folder, held open while written to.
  // A download under the link's name before may be a project's source, or under the name may
  // be a file of the user's: the new one takes a free name and replaces nothing.
  const HeldFolder links = own_folder_or_fail(hold_folder(output_root()), "From links");
  ClaimedStem claimed =
      claim_free_stem(links, title.empty() ? "video" : title, ".mp4", {}, " [" + id11 + "]");
  PartialFile& file = *claimed.file;
  const fs::path target = file.target();
  // ffmpeg can end "well" on a cut-off download; only a video of the length offered counts.
  Expected expected;
  expected.duration_s = duration;
  make_with_ffmpeg_timed(
      {"-protocol_whitelist", protocols, "-i", url, "-map", "0", "-c", "copy", "-f", "mp4"},
      MadeFile{&file, {}, expected}, "Tovu couldn't reach that site.", duration, [&](double f) {
        progress_fraction("fetch", f, {{"message", message}});
      });
  file.commit();
  progress("done", {{"path", target.string()}});
  return 0;
}

int run_share(const Args&) {
  open_engine_db();
  progress("share", {{"message", "Thanks for sharing how it went."}});
  progress("done");
  return 0;
}

int run_mcp(const Args&) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (is_blank(line)) continue;
    Json request = Json::parse(line, nullptr, false);
    Json reply = {{"jsonrpc", "2.0"}};
    if (request.is_discarded() || !request.is_object()) {
      reply["id"] = nullptr;
      reply["error"] = {{"code", -32700}, {"message", "Parse error"}};
      reply_line(reply);
      continue;
    }
    if (!request.contains("id")) continue;  // a notification
    reply["id"] = request["id"];
    std::string method = request.value("method", std::string());
    if (method == "initialize") {
      Json params = request.value("params", Json::object());
      std::string version = params.is_object()
                                ? params.value("protocolVersion", std::string("2024-11-05"))
                                : std::string("2024-11-05");
      reply["result"] = {{"protocolVersion", version},
                         {"capabilities", {{"tools", Json::object()}}},
                         {"serverInfo", {{"name", "tovu"}, {"version", TOVU_VERSION}}}};
    } else if (method == "tools/list") {
      reply["result"] = {{"tools", Json::array()}};
    } else {
      reply["error"] = {{"code", -32601}, {"message", "Method not found"}};
    }
    reply_line(reply);
  }
  return 0;
}

}  // namespace tovu::standin
