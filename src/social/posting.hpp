#pragma once
// What every posting command shares: the clip check, progress events, the result, and the
// platform API addresses.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/command.hpp"
#include "command/grants.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "net/http_client.hpp"
#include "social/post_result.hpp"

namespace tovu {

struct App;

inline constexpr const char* kPostingEvent = "tovu://posting";
inline constexpr const char* kClipGone = "The clip's file isn't there any more.";
inline constexpr const char* kClipEmpty = "The clip's file is empty.";
inline constexpr const char* kClipUnreadable = "Tovu couldn't read the clip's file.";
inline constexpr const char* kClipOutside =
    "Tovu only posts clips it made, and this file is outside Tovu's folders.";
inline constexpr const char* kClipNotOwn =
    "Tovu only posts clips it made, and this file belongs to another account on this computer.";

// A clip as it was checked: its canonical path, and the very file found there, opened once
// without following a link. Everything the post sends is read from that open file.
class OpenClip {
 public:
  OpenClip(std::filesystem::path path, OpenedFile file)
      : path_(std::move(path)), file_(std::move(file)) {}
  const std::filesystem::path& path() const { return path_; }
  // Its size in bytes when it was opened.
  uint64_t size() const { return file_.size; }
  // The same; throws kClipEmpty at 0.
  uint64_t nonempty_size() const;
  // A body of `length` bytes from `offset`, read only as it is sent.
  FileBody slice(uint64_t offset, uint64_t length) const {
    return {file_.fd.get(), offset, length};
  }
  // Reads `length` bytes from `offset`; throws kClipUnreadable when they cannot all be read.
  std::string piece(uint64_t offset, uint64_t length) const;

 private:
  std::filesystem::path path_;
  OpenedFile file_;
};

// The clip, opened, when it is a file Tovu may post: a clip or picture inside the output or
// work folder, or one the interface's file protocol serves (`scope`, the app's grants). Throws
// CommandError with the sentence otherwise: kClipGone when it is not there (or no longer where
// its path led when it was checked), kClipUnreadable when it cannot be opened for reading.
OpenClip check_post_file(const std::string& path, const FileGrants* scope = nullptr);

// Sends tovu://posting events for one post target; a failed emit never fails the post.
class PostingProgress {
 public:
  PostingProgress(std::shared_ptr<EventSink> events, std::string platform)
      : events_(std::move(events)), platform_(std::move(platform)) {}
  void operator()(const char* stage, double fraction) const;

 private:
  std::shared_ptr<EventSink> events_;
  std::string platform_;
};

PostResult make_post_result(const std::string& url, const std::optional<std::string>& note);

// A platform's API origin without trailing "/": the variable's value when set, else the
// platform's own address.
std::string platform_api_origin(const char* variable, const char* default_origin);

// Whether an address a platform handed back may be sent to: https, or plain http to the
// loopback host where tests run their stand-ins. No other protocol is ever followed.
bool is_upload_address(const std::string& url);

// A member of an answer's object, or null when the value is no object or has no such key.
Json json_member(const Json& value, const char* key);
// A member of a member, as json_member twice.
Json json_member(const Json& value, const char* outer, const char* inner);

// "key=value" pairs joined by "&", every key and value percent-encoded.
std::string encode_form_body(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tovu
