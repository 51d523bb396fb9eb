/*
 * Posts a clip as an Instagram Reel in steps that build on each other: create a container, upload
 * the bytes to it, poll until it is processed, publish it. The container's id ties the steps
 * together, and the same token goes with each request. Failures up to and including the publish
 * request throw a CommandError. After that the post stands, so a failed page lookup costs only the
 * exact link. The calling thread sleeps between polls.
 */
#include "social/instagram.hpp"

#include <thread>

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "lib/text.hpp"
#include "social/graph.hpp"
#include "social/posting.hpp"
#include "social/tokens.hpp"

namespace tovu {
namespace {

constexpr const char* kInstagramSite = "https://www.instagram.com/";

}  // namespace

PostResult post_to_instagram(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                             const std::string& caption, std::optional<uint32_t> cover_ms,
                             const PostTaken& taken, const StatusWait& wait) {
  using std::chrono::seconds;
  // The clip and the sign-in are settled before the first progress event and request, so a failure
  // here leaves nothing begun at Instagram.
  const auto clip = check_post_file(path, app.grants.get());
  const PlatformSignIn sign_in = get_platform_token(app, "instagram");
  const std::string& token = sign_in.access_token;
  // With redirects off, a request carrying the token goes only to the address it was built for.
  HttpClient client(Redirects::None);
  const uint64_t size = clip.nonempty_size();
  const std::string unreachable = unreachable_text("instagram");
  const std::string account = graph_base() + "/" + percent_encode(sign_in.member_id);
  PostingProgress progress(std::move(events), "reels");
  progress("uploading", 0);

  // The container is made without the video, which the resumable type lets follow in a separate
  // upload. The cover offset is in milliseconds: with none chosen it is 1000, one second into the
  // clip.
  HttpResponse created =
      graph_send({app, token}, client, "instagram", "the Reel",
                 graph_form_post(account + "/media",
                                 {{"media_type", "REELS"},
                                  {"upload_type", "resumable"},
                                  {"caption", trim(caption)},
                                  {"share_to_feed", "true"},
                                  {"thumb_offset", std::to_string(cover_ms.value_or(1000))},
                                  {"access_token", token}},
                                 seconds(60)));
  const Json container_body = json_body(created.body);
  const Json container = member_at(container_body, {"id"});
  if (!container.is_string()) throw CommandError("Instagram didn't start the upload. Try again.");
  const std::string container_id = container.get<std::string>();
  // The address Instagram hands back is preferred. Without one it is built from the container's
  // id, so id "123" ends in /ig-api-upload/123.
  upload_to_meta(app, client, "instagram", member_at(container_body, {"uri"}),
                 meta_upload_origin() + "/ig-api-upload/" + percent_encode(container_id), token,
                 clip, size);
  progress("processing", 0.9);

  const auto uploaded = std::chrono::steady_clock::now();
  for (;;) {
    // Tested at the top of each round, so a look already begun may run past the limit by its own
    // 30 seconds. Running out throws, because only a finished container goes on to be published.
    if (std::chrono::steady_clock::now() - uploaded > wait.limit) {
      throw CommandError(
          "Instagram is still working on the video. Try Post again in a few minutes.");
    }
    HttpResponse looked = answer_or_fail(
        client, graph_fields_get(container_id, "status_code,status", token, seconds(30)),
        unreachable);
    const Json body = json_body(looked.body);
    const Json state = member_at(body, {"status_code"});
    // An answer with none of the three states tested here just leads to another round after the
    // pause.
    if (state == "FINISHED") break;
    if (state == "ERROR" || state == "EXPIRED") {
      throw CommandError(
          with_detail("Instagram couldn't use the video", member_at(body, {"status"})));
    }
    std::this_thread::sleep_for(wait.every);
  }

  progress("posting", 0.97);
  HttpResponse published = graph_send(
      {app, token}, client, "instagram", "the post",
      graph_form_post(account + "/media_publish",
                      {{"creation_id", container_id}, {"access_token", token}}, seconds(60)));
  // Told before the page lookup, so the caller knows of the post even while that request is
  // running. The callback may be empty, as it is by default.
  if (taken) taken();

  // The Reel is posted: its page is looked up once, and any failure there leaves the site.
  std::string url = kInstagramSite;
  const Json media = member_at(json_body(published.body), {"id"});
  if (media.is_string()) {
    // Uses the plain send, not graph_send, whose exception would report a published Reel as
    // failed.
    if (auto looked = client.send(
            graph_fields_get(media.get<std::string>(), "permalink", token, seconds(20)))) {
      const Json permalink = member_at(json_body(looked->body), {"permalink"});
      if (permalink.is_string() && permalink.get<std::string>().starts_with(kInstagramSite)) {
        url = permalink.get<std::string>();
      }
    }
  }
  progress("done", 1);
  return make_post_result(url, std::nullopt);
}

}  // namespace tovu
