#include "social/commands.hpp"

#include "command/app.hpp"
#include "command/declare.hpp"
#include "social/connections.hpp"
#include "social/facebook.hpp"
#include "social/instagram.hpp"
#include "social/linkedin.hpp"
#include "social/tiktok.hpp"

namespace tovu {
namespace {

struct PlatformArgs {
  std::string platform;
  static void fields(auto& self, auto&& field) { field("platform", self.platform); }
};

struct PostPathArgs {
  std::string path;
  static void fields(auto& self, auto&& field) { field("path", self.path); }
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

Reply connection_list(const std::vector<PlatformConnection>& list) {
  Json out = Json::array();
  for (const auto& connection : list) out.push_back(write_record(connection));
  return out;
}

}  // namespace

void register_social_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<PlatformArgs>(
      "connect_platform", Runs::Task, [](CallContext& call, const PlatformArgs& args) -> Reply {
        return write_record(connect_platform(call.app, args.platform));
      }));
  dispatcher.add(command("social_connections", Runs::Task, [](CallContext& call) -> Reply {
    return connection_list(list_platform_connections(call.app));
  }));
  dispatcher.add(command<PlatformArgs>(
      "disconnect_platform", Runs::Task,
      [](CallContext& call, const PlatformArgs& args) -> Reply {
        return connection_list(disconnect_platform(call.app, args.platform));
      }));
  dispatcher.add(command("open_platforms", Runs::Task, [](CallContext&) -> Reply {
    return Json(open_platforms());
  }));
  dispatcher.add(command<PostPathArgs>(
      "post_to_tiktok", Runs::Task, [](CallContext& call, const PostPathArgs& args) -> Reply {
        return post_to_tiktok(call.app, call.events, args.path);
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
