/*
 * Turns what comes back from a platform request into an answer the posting code can use, or into a
 * CommandError worded for the person.
 */
#include "social/clip_upload.hpp"

#include "command/command.hpp"
#include "social/connections.hpp"
#include "social/posting.hpp"

namespace tovu {

std::string unreachable_text(const std::string& key) {
  return check_platform_key(key) + " couldn't be reached. Check the internet connection.";
}

HttpResponse answer_or_fail(HttpClient& client, const HttpRequest& request,
                            const std::string& unreachable) {
  // Only a missing answer throws here; an answer with an error status is returned for the caller
  // to judge.
  auto answer = client.send(request);
  if (answer) return std::move(*answer);
  throw CommandError(client.body_unreadable() ? kClipUnreadable
                                              : client.no_answer_text(unreachable));
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

std::string with_server_detail(const Json& detail, const std::string& otherwise) {
  // With the sentence "Upload failed", a detail "busy" gives "Upload failed: busy", and a number
  // or blank text gives "Upload failed."
  if (!detail.is_string()) return otherwise;
  std::string text = server_text(detail.get<std::string>());
  return text.empty() ? otherwise : ": " + text;
}

std::string with_detail(const std::string& sentence, const Json& detail) {
  return sentence + with_server_detail(detail, ".");
}

Json member_at(const Json& value, std::initializer_list<const char*> keys) {
  // The pointer walks the levels without copying them; only the member returned is copied.
  const Json* at = &value;
  for (const char* key : keys) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return *at;
}

}  // namespace tovu
