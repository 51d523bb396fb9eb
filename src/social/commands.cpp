#include "social/commands.hpp"

#include "command/app.hpp"
#include "command/common_args.hpp"
#include "command/declare.hpp"
#include "social/connections.hpp"
#include "social/posts.hpp"
#include "social/facebook.hpp"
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
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("description", self.description);
  }
};

struct InstagramArgs {
  std::string path;
  std::string caption;
  std::optional<uint32_t> cover_ms;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("caption", self.caption);
    field("coverMs", self.cover_ms);
  }
};

struct LinkedInArgs {
  std::string path;
  std::string text;
  std::optional<std::string> title;
  static void fields(auto& self, auto&& field) {
    field("path", self.path);
    field("text", self.text);
    field("title", self.title);
  }
};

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
  dispatcher.add(command<PathArgs>(
      "post_to_tiktok", Runs::Task, [](CallContext& call, const PathArgs& args) -> Reply {
        return post_to_tiktok(call.app, call.events, args.path);
      }));
  dispatcher.add(command<YouTubePost>(
      "post_to_youtube", Runs::Task, [](CallContext& call, const YouTubePost& args) -> Reply {
        return post_to_youtube(call.app, call.events, args);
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
      "post_to_facebook", Runs::Task, [](CallContext& call, const FacebookArgs& args) -> Reply {
        return post_to_facebook(call.app, call.events, args.path, args.description);
      }));
  dispatcher.add(command<InstagramArgs>(
      "post_to_instagram", Runs::Task, [](CallContext& call, const InstagramArgs& args) -> Reply {
        return post_to_instagram(call.app, call.events, args.path, args.caption, args.cover_ms);
      }));
  dispatcher.add(command<LinkedInArgs>(
      "post_to_linkedin", Runs::Task, [](CallContext& call, const LinkedInArgs& args) -> Reply {
        return post_to_linkedin(call.app, call.events, args.path, args.text, args.title);
      }));
}

}  // namespace tovu
