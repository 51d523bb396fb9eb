/*
 * Publishes a clip as a Facebook Reel: a start request yields the video's id and upload address,
 * the file is sent there, and a finish request publishes it. It then looks at the video's status
 * until Facebook reports it ready, published or failed, an answer fails to come, or the wait runs
 * out.
 */
#include "social/facebook.hpp"

#include <thread>

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "lib/text.hpp"
#include "social/graph.hpp"
#include "social/posting.hpp"
#include "social/tokens.hpp"

namespace tovu {

PostResult post_to_facebook(App& app, std::shared_ptr<EventSink> events, const std::string& path,
                            const std::string& description, const PostTaken& taken,
                            const StatusWait& wait) {
  using std::chrono::seconds;
  const auto clip = check_post_file(path, app.grants.get());
  const PlatformSignIn sign_in = get_platform_token(app, "facebook");
  const std::string& token = sign_in.access_token;
  HttpClient client(Redirects::None);
  const uint64_t size = clip.nonempty_size();
  PostingProgress progress(std::move(events), "facebook");
  progress("uploading", 0);

  const std::string reels = graph_base() + "/" + percent_encode(sign_in.member_id) + "/video_reels";
  HttpResponse started = graph_send(
      {app, token}, client, "facebook", "the Reel",
      graph_form_post(reels, {{"upload_phase", "start"}, {"access_token", token}}, seconds(60)));
  const Json start_body = json_body(started.body);
  const Json video = member_at(start_body, {"video_id"});
  // The id is needed by the upload, finish and status requests, so nothing is sent without it.
  if (!video.is_string()) throw CommandError("Facebook didn't start the upload. Try again.");
  const std::string video_id = video.get<std::string>();
  upload_to_meta(app, client, "facebook", member_at(start_body, {"upload_url"}),
                 meta_upload_origin() + "/video-upload/v25.0/" + percent_encode(video_id), token,
                 clip, size);
  progress("posting", 0.9);

  graph_send({app, token}, client, "facebook", "the post",
             graph_form_post(reels,
                             {{"upload_phase", "finish"},
                              {"video_id", video_id},
                              {"video_state", "PUBLISHED"},
                              {"description", trim(description)},
                              {"access_token", token}},
                             seconds(60)));
  // Called after the finish request and before the wait, so the post is noted even if the wait is
  // cut short. It is empty for a post without a mark, and calling an empty std::function would
  // throw.
  if (taken) taken();
  progress("processing", 0.95);

  // The Reel exists from here on: an answer that no longer comes is told as a note, never as a
  // failure that would invite posting it twice.
  std::optional<std::string> note;
  const auto since = std::chrono::steady_clock::now();
  // Running out of time is no failure: the loop ends without a note and the post counts as done.
  // The limit is checked only between looks, so a slow request or the sleep can overrun it.
  while (std::chrono::steady_clock::now() - since < wait.limit) {
    auto looked = client.send(graph_fields_get(video_id, "status", token, seconds(30)));
    if (!looked) {
      note = kFacebookUnheard;
      break;
    }
    const Json status = member_at(json_body(looked->body), {"status"});
    // A status missing from the answer reads as null, matches neither test and leads to another
    // look.
    if (member_at(status, {"video_status"}) == "error") {
      throw CommandError(with_detail("Facebook couldn't use the video",
                                     member_at(status, {"processing_phase", "error", "message"})));
    }
    // Either sign is enough, so a finished publishing phase ends the wait even while video_status
    // is not yet "ready".
    if (member_at(status, {"video_status"}) == "ready" ||
        member_at(status, {"publishing_phase", "status"}) == "complete") {
      break;
    }
    std::this_thread::sleep_for(wait.every);
  }
  progress("done", 1);
  return make_post_result("https://www.facebook.com/reel/" + percent_encode(video_id), note);
}

}  // namespace tovu
