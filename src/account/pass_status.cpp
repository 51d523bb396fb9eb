/*
 * Asks the AI server about the stored pass and turns the answer into a PassStatus or a sentence
 * for the user. ai_pass_status sends the request, and read_pass_status judges a 2xx body without
 * any network, so unreadable data comes back as nothing and not as an exception.
 */
#include "account/pass_status.hpp"

#include "account/ai_server.hpp"
#include "command/app.hpp"
#include "command/command.hpp"
#include "net/http_client.hpp"
#include "settings/keys.hpp"

namespace tovu {

std::optional<PassStatus> read_pass_status(const std::string& body) {
  ParsedJson parsed = parse_json(body);
  if (!parsed.ok) return std::nullopt;
  try {
    // The repeated members found by the parser are handed over as well, since the parsed tree
    // alone can't show them to the strict rules.
    auto status = read_record<PassStatus>(parsed.root, parsed.repeated);
    // Names the server chose, shown as one line of a bounded length.
    status.name = server_name(status.name);
    if (status.plan) status.plan = server_name(*status.plan);
    return status;
  } catch (const RecordError&) {
    return std::nullopt;
  }
}

PassStatus ai_pass_status(App& app) {
  auto pass = read_ai_pass(credential_store(app));
  if (!pass) throw CommandError(kNoPassSet);
  HttpClient client = build_http_client();
  HttpRequest request;
  request.url = ai_origin() + "/v1/tovu/pass";
  request.headers = {{"x-api-key", *pass}};
  request.time_limit = std::chrono::seconds(15);
  auto response = client.send(request);
  if (!response) throw CommandError(client.no_answer_text(kAiUnreachable));
  if (response->status >= 200 && response->status <= 299) {
    auto status = read_pass_status(response->body);
    if (!status) throw CommandError(kStatusNotUnderstood);
    return *status;
  }
  Json body = json_body(response->body);
  // Here the refusal is nested, as in {"error": {"message": "..."}}, so error_text, which wants a
  // string under "error", would find nothing. A miss at any level falls through to
  // kPassNotAccepted.
  if (body.is_object()) {
    auto error = body.find("error");
    if (error != body.end() && error->is_object()) {
      auto message = error->find("message");
      if (message != error->end() && message->is_string()) {
        if (std::string text = server_text(message->get<std::string>()); !text.empty()) {
          throw CommandError(text);
        }
      }
    }
  }
  throw CommandError(kPassNotAccepted);
}

}  // namespace tovu
