#pragma once
// Meta's Graph API, shared by Facebook and Instagram: its addresses, the resumable upload of
// a whole clip, and the user's message for a refused answer.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/http_client.hpp"
#include "social/connections.hpp"
#include "social/clip_upload.hpp"

namespace tovu {

struct App;

// The Graph API's versioned base, "{origin}/v25.0" (TOVU_GRAPH_API_URL moves the origin).
std::string graph_base();
// The resumable upload host's origin (TOVU_META_UPLOAD_URL moves it).
std::string meta_upload_origin();

// A form POST to a Graph address.
HttpRequest graph_form_post(const std::string& url,
                            const std::vector<std::pair<std::string, std::string>>& form,
                            std::chrono::seconds limit);
// A GET of some fields of a Graph object; the id is percent-encoded into the path.
HttpRequest graph_fields_get(const std::string& id, const std::string& fields,
                             const std::string& token, std::chrono::seconds limit);

// Sends a Graph request of the platform: the answer when it is a success; no answer fails
// with the platform's unreachable sentence, a refusal with map_meta_error for the activity.
HttpResponse graph_send(const SignedInAs& as, HttpClient& client, const std::string& key,
                        const std::string& activity, const HttpRequest& request);

// Adds the header with the whole upload's size that the resumable upload host needs.
void attach_meta_upload_body(HttpRequest& request, uint64_t size);

// Uploads the whole clip of `size` bytes to the address Meta handed back when `handed` is a
// text, else to `fallback`. The token goes with it, so an address that is not https (or the
// loopback test host) or not on Meta's own hosts is never sent to: that counts as no answer. A
// refusal throws map_meta_error with the activity "the video".
void upload_to_meta(App& app, HttpClient& client, const std::string& key, const Json& handed,
                    const std::string& fallback, const std::string& token, const OpenClip& clip,
                    uint64_t size);

// The user's message for a refused Graph answer of the platform ("facebook" or
// "instagram"); forgets the stored sign-in when Meta says the token it was sent as is no
// longer valid (forget_refused_sign_in).
std::string map_meta_error(const SignedInAs& as, const std::string& key, const std::string& activity,
                           const HttpResponse& answer);

}  // namespace tovu
