/*
 * Binds the account commands' names to the functions that do the work, with small argument records
 * that map JSON members to C++ fields. The handlers hold no state of their own: they pass on the
 * app, its credential store or the arguments, and errors thrown below them go through untouched.
 */
#include "account/commands.hpp"

#include "account/ai_pass.hpp"
#include "account/pass_status.hpp"
#include "account/reports.hpp"
#include "account/sign_in.hpp"
#include "command/app.hpp"
#include "command/declare.hpp"
#include "command/sign_in_waits.hpp"
#include "settings/keys.hpp"

namespace tovu {
namespace {

struct PassArgs {
  std::string pass;
  static void fields(auto& self, auto&& field) { field("pass", self.pass); }
};

struct SubscribeArgs {
  bool sign_in = true;
  std::optional<std::string> email;
  static void fields(auto& self, auto&& field) {
    // may_omit keeps the default, true, when the caller leaves signIn out.
    field("signIn", self.sign_in, may_omit);
    field("email", self.email);
  }
};

struct CodeArgs {
  std::string code;
  static void fields(auto& self, auto&& field) { field("code", self.code); }
};

}  // namespace

void register_account_commands(Dispatcher& dispatcher) {
  dispatcher.add(command<PassArgs>(
      "set_ai_pass", Runs::Task, [](CallContext& call, const PassArgs& args) {
        return store_ai_pass(credential_store(call.app), args.pass);
      }));
  dispatcher.add(command("delete_ai_account", Runs::Task,
                         [](CallContext& call) { return delete_ai_account(call.app); }));
  dispatcher.add(command("open_account_page", Runs::Task,
                         [](CallContext& call) { open_account_page(call.app); }));
  dispatcher.add(command<SubscribeArgs>(
      "subscribe_ai", Runs::Task, [](CallContext& call, const SubscribeArgs& args) {
        // Blocks until the sign-in ends. With the default timings that can be 3300 s, or 55
        // minutes, so it has to be a task.
        return subscribe_ai(call.app, args.email);
      }));
  dispatcher.add(command<CodeArgs>(
      "signin_code", Runs::Task, [](CallContext& call, const CodeArgs& args) {
        // Meant to be called while subscribe_ai is still waiting in its own task, whose pending
        // sign-in it finishes.
        return signin_code(call.app, args.code);
      }));
  // Runs in place because it just signals the waits; the blocked sign-in task then ends itself.
  dispatcher.add(
      command("cancel_connect", Runs::InPlace, [](CallContext&) { cancel_waiting_sign_ins(); }));
  dispatcher.add(command("ai_pass_status", Runs::Task,
                         [](CallContext& call) { return ai_pass_status(call.app); }));
  dispatcher.add(command<ProblemReport>(
      "report_problem", Runs::Task,
      [](CallContext&, const ProblemReport& report) { report_problem(report); }));
  dispatcher.add(command("share_feedback", Runs::Task, share_feedback));
}

}  // namespace tovu
