#include "social/commands.hpp"

#include "command/app.hpp"
#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "social/connections.hpp"
#include "social/facebook.hpp"
#include "social/highlight_posts.hpp"
#include "social/post_marks.hpp"
#include "social/posts.hpp"
#include "social/instagram.hpp"
#include "social/linkedin.hpp"
#include "social/tiktok.hpp"
#include "social/youtube.hpp"

namespace tovu {
namespace {

struct PlatformArgs {
  std::string platform;
  static void fields(auto& self, auto&& field) { field("platform", self.platform); }
};

struct PostUrlArgs {
  std::string url;
  static void fields(auto& self, auto&& field) { field("url", self.url); }
};

struct UploadPageArgs {
  std::string platform;
  std::optional<std::string> text;
  static void fields(auto& self, auto&& field) {
    field("platform", self.platform);
    field("text", self.text);
  }
};

struct FacebookArgs {
  std::string path;
  std::string description;
  std::optional<PostMark> mark;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("description", self.description);
    field("mark", self.mark);
  }
};

struct InstagramArgs {
  std::string path;
  std::string caption;
  std::optional<uint32_t> cover_ms;
  std::optional<PostMark> mark;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("caption", self.caption);
    field("coverMs", self.cover_ms);
    field("mark", self.mark);
  }
};

struct LinkedInArgs {
  std::string path;
  std::string text;
  std::optional<std::string> title;
  std::optional<PostMark> mark;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("text", self.text);
    field("title", self.title);
    field("mark", self.mark);
  }
};

struct YouTubeArgs : YouTubePost {
  std::optional<PostMark> mark;
  static void fields(auto& self, auto&& field) {
    YouTubePost::fields(self, field);
    field("mark", self.mark);
  }
};

// A post, and when the page names what it is of (`mark`), that clip or highlight: the mark is
// checked before anything goes out, and the post is noted on it as soon as the platform has
// taken it, before any wait on its processing that follows (a post whose command never ends,
// with Tovu closed meanwhile, is noted all the same). A post that fails after that (the
// platform's processing could not use the video) takes its note back. Without a mark the post
// goes out alone and nothing is noted.
template <class Args>
PostResult marked_post(const Args& args, const char* target,
                       const std::function<PostResult(const PostTaken&)>& post) {
  if (!args.mark) return post({});
  check_post_mark(*args.mark, args.path);
  PostNote note(*args.mark, target, args.path);
  const PostTaken taken = [&] { note.write(); };
  std::optional<PostResult> result;
  try {
    result = post(taken);
  } catch (const CommandError&) {
    note.take_back();
    throw;
  }
  // A platform that answers only once it has the post.
  if (auto unnoted = note.write()) result->note = unnoted;
  return *result;
}

}  // namespace

void register_social_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<PlatformArgs>(
      "connect_platform", Runs::Task, [](CallContext& call, const PlatformArgs& args) {
        return connect_platform(call.app, args.platform);
      }));
  dispatcher.add(command("social_connections", Runs::Task, [](CallContext& call) {
    return list_platform_connections(call.app);
  }));
  dispatcher.add(command<PlatformArgs>(
      "disconnect_platform", Runs::Task,
      [](CallContext& call, const PlatformArgs& args) {
        return disconnect_platform(call.app, args.platform);
      }));
  dispatcher.add(command("open_platforms", Runs::Task, [](CallContext&) {
    return open_platforms();
  }));
  dispatcher.add(
      command<PathArgs>("post_to_tiktok", Runs::Task, [](CallContext& call, const PathArgs& args) {
        return post_to_tiktok(call.app, call.events, args.path);
      }));
  dispatcher.add(command<YouTubeArgs>(
      "post_to_youtube", Runs::Task, [](CallContext& call, const YouTubeArgs& args) {
        return marked_post(args, "shorts",
                           [&](const PostTaken&) { return post_to_youtube(call.app, call.events, args); });
      }));
  dispatcher.add(command<PostUrlArgs>(
      "open_post", Runs::InPlace, [](CallContext& call, const PostUrlArgs& args) {
        open_post(call.app, args.url);
      }));
  dispatcher.add(command<UploadPageArgs>(
      "open_upload_page", Runs::InPlace,
      [](CallContext& call, const UploadPageArgs& args) {
        open_upload_page(call.app, args.platform, args.text);
      }));
  dispatcher.add(command<PostUrlArgs>(
      "delete_post", Runs::Task, [](CallContext& call, const PostUrlArgs& args) {
        delete_post(call.app, args.url);
      }));
  dispatcher.add(command<FacebookArgs>(
      "post_to_facebook", Runs::Task, [](CallContext& call, const FacebookArgs& args) {
        return marked_post(args, "facebook", [&](const PostTaken& taken) {
          return post_to_facebook(call.app, call.events, args.path, args.description, taken);
        });
      }));
  dispatcher.add(command<InstagramArgs>(
      "post_to_instagram", Runs::Task, [](CallContext& call, const InstagramArgs& args) {
        return marked_post(args, "reels", [&](const PostTaken& taken) {
          return post_to_instagram(call.app, call.events, args.path, args.caption, args.cover_ms,
                                   taken);
        });
      }));
  dispatcher.add(command<LinkedInArgs>(
      "post_to_linkedin", Runs::Task, [](CallContext& call, const LinkedInArgs& args) {
        return marked_post(args, "linkedin", [&](const PostTaken&) {
          return post_to_linkedin(call.app, call.events, args.path, args.text, args.title);
        });
      }));
  register_highlight_post_commands(dispatcher);
}

}  // namespace tovu
