/*
 * Turns a page's message into a permission-checked service call and its encoded answer. Page
 * messages enter at message(), which decodes them and finds the sender; calls the shell makes
 * itself enter at call(), so both meet the same checks. The reply is moved down this path into a
 * one-shot slot, shared by the service's answer and the not-found fallback.
 */
#include "shell/dispatch.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "core/fatal.hpp"

namespace veloran::shell {

Dispatcher::Dispatcher(const permissions::Authority& authority, std::string call_key,
                       std::string_view local_prefix, FindService find_service, bool trace)
    : authority_(authority),
      call_key_(std::move(call_key)),
      senders_(local_prefix),
      find_service_(std::move(find_service)),
      trace_(trace) {}

void Dispatcher::message(std::string_view payload, const FindSender& sender, ReplyText reply) {
  const bridge::Decoded decoded = bridge::decode(payload, call_key_);
  if (decoded.kind == bridge::Decoded::Kind::Drop) return;  // no answer at all
  if (decoded.kind == bridge::Decoded::Kind::Malformed) {
    return reply(bridge::encode_error(decoded.error));
  }
  // Asked only after the payload has decoded, so a dropped or malformed message never costs a
  // window lookup.
  const std::optional<Sender> from = sender();
  if (!from) return;  // a view that is going away
  call(*from, decoded.call, std::move(reply));
}

void Dispatcher::call(const Sender& sender, const bridge::Call& request, ReplyText reply) {
  const permissions::CallerOrigin origin = senders_.classify(sender.document_address);
  const std::string& command = request.command;
  auto decision =
      authority_.check(command, [&] { return sender.window_label; }, sender.webview_label, origin);
  if (trace_) {
    std::fprintf(stderr, "bridge: %s %s from %s\n", decision.admitted ? "admitted" : "refused",
                 command.c_str(), sender.document_address.c_str());
  }
  // Refusal comes before the service lookup, so a refused caller gets the authority's error
  // whether or not the service exists.
  if (!decision.admitted) return reply(bridge::encode_error(decision.error));

  const permissions::Target target = permissions::split_command(command);
  if (!target.plugin) {
    // The application defines no commands of its own.
    return reply(bridge::encode_error(permissions::command_not_found(command)));
  }
  Service* service = find_service_(target.service);
  if (service == nullptr) {
    return reply(bridge::encode_error(permissions::plugin_not_found(target.service)));
  }

  Invocation invocation;
  invocation.command = command;
  invocation.operation = target.operation;
  invocation.args = request.args;
  invocation.origin = origin;
  invocation.window_label = sender.window_label;
  invocation.webview_label = sender.webview_label;
  invocation.document_token = sender.document_token;
  invocation.entries = std::move(decision.entries);
  // Whoever answers first answers; later answers of a service are dropped.
  auto once = std::make_shared<ReplyText>(std::move(reply));
  bool known = false;
  // Services run under the toolkit's C callbacks, which no exception may cross: a failure of the
  // shell's own code there is a fatal stop like any other.
  try {
    // The slot is emptied before sending, so a second answer finds nothing, even one made during
    // the first. The callback shares ownership of the slot and can therefore answer after this
    // function has returned.
    known = service->handle(invocation, [once](Answer answer) {
      if (!*once) return;
      const ReplyText send = std::exchange(*once, nullptr);
      send(answer ? bridge::encode_value(*answer) : bridge::encode_error(answer.error()));
    });
  } catch (const std::exception& e) {
    fatal("the " + target.service + " service failed on " + command + ": " + e.what());
  }
  // If a service answered and still returned false, the slot is empty and no second answer goes
  // out.
  if (!known && *once) {
    const ReplyText send = std::exchange(*once, nullptr);
    send(bridge::encode_error(permissions::command_not_found(target.operation)));
  }
}

}  // namespace veloran::shell
