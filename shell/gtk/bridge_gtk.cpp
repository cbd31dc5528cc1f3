#include "shell/gtk/bridge_gtk.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/embedded.hpp"
#include "shell/gtk/local_origin.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

constexpr const char* kCallMessage = "veloran-call";

// Text as it may stand between the double quotes of a script's string literal.
std::string js_string_body(std::string_view text) {
  const std::string quoted = nlohmann::json(std::string(text)).dump();
  return quoted.substr(1, quoted.size() - 2);
}

constexpr const char* kExtensionFile = "libveloran-bridge.so";

// Where the extension may live: beside the executable in a build tree, under lib/ once installed.
std::vector<std::string> extension_candidates() {
  GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  if (exe == nullptr) return {};
  GCharPtr dir(g_path_get_dirname(exe.get()));
  std::vector<std::string> out;
  for (const char* relative : {"web-extensions", "../lib/veloran-calendar/web-extensions"}) {
    GCharPtr candidate(g_build_filename(dir.get(), relative, nullptr));
    GCharPtr canonical(g_canonicalize_filename(candidate.get(), nullptr));
    out.emplace_back(canonical.get());
  }
  return out;
}

void send_reply(WebKitUserMessage* message, const std::string& text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new("veloran-reply", g_variant_new_string(text.c_str())));
}

// Checks one call of the page `document` in the window `label` and carries it out; `reply` gets
// the encoded answer exactly once.
void dispatch(Application::State& state, const std::string& label, const char* document,
              const bridge::Call& request, std::function<void(const std::string&)> reply) {
  const permissions::CallerOrigin origin = state.senders.classify(document);
  const std::string& command = request.command;
  auto decision = state.authority->check(
      command, [&] { return label; }, label, origin);
  if (build::kTestBuild) {
    g_printerr("bridge: %s %s from %s\n", decision.admitted ? "admitted" : "refused",
               command.c_str(), document);
  }
  if (!decision.admitted) return reply(bridge::encode_error(decision.error));

  const permissions::Target target = permissions::split_command(command);
  if (!target.plugin) {
    // The application defines no commands of its own.
    return reply(bridge::encode_error(permissions::command_not_found(command)));
  }
  Service* service = state.find_service(target.service);
  if (service == nullptr) {
    return reply(bridge::encode_error(permissions::plugin_not_found(target.service)));
  }

  Invocation call;
  call.command = command;
  call.operation = target.operation;
  call.args = request.args;
  call.origin = origin;
  call.window_label = label;
  call.webview_label = label;
  call.entries = std::move(decision.entries);
  auto once = std::make_shared<std::function<void(const std::string&)>>(std::move(reply));
  const bool known = service->handle(call, [once](Answer answer) {
    if (!*once) return;
    const auto send = std::exchange(*once, nullptr);
    send(answer ? bridge::encode_value(*answer) : bridge::encode_error(answer.error()));
  });
  if (!known && *once) {
    const auto send = std::exchange(*once, nullptr);
    send(bridge::encode_error(permissions::command_not_found(target.operation)));
  }
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kCallMessage) != 0) return FALSE;
  auto* state = static_cast<Application::State*>(data);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) return TRUE;
  const char* document = nullptr;
  const char* payload = nullptr;
  g_variant_get(params, "(&s&s)", &document, &payload);

  const bridge::Decoded decoded = bridge::decode(payload, state->call_key);
  if (decoded.kind == bridge::Decoded::Kind::Drop) return TRUE;  // no answer at all
  if (decoded.kind == bridge::Decoded::Kind::Malformed) {
    send_reply(message, bridge::encode_error(decoded.error));
    return TRUE;
  }
  std::string label;
  if (state->window_of(view, &label) == nullptr) return TRUE;  // a view that is going away
  dispatch(*state, label, document, decoded.call,
           [held = std::shared_ptr<WebKitUserMessage>(retain(message).release(), g_object_unref)](
               const std::string& text) { send_reply(held.get(), text); });
  return TRUE;
}

}  // namespace

Result<void> install_bridge_extension(WebKitWebContext* context) {
  // Without the extension pages would have no bridge at all, while the page scripts still tell
  // them notifications are granted: every notification and new-tab link would be lost silently.
  const std::vector<std::string> candidates = extension_candidates();
  for (const std::string& dir : candidates) {
    GCharPtr file(g_build_filename(dir.c_str(), kExtensionFile, nullptr));
    if (g_file_test(file.get(), G_FILE_TEST_IS_REGULAR)) {
      webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
      return {};
    }
  }
  std::string looked;
  for (const std::string& dir : candidates) looked += (looked.empty() ? "" : " or ") + dir;
  return unexpected(Error::platform(std::string("the page bridge ") + kExtensionFile +
                                    " is missing: it was looked for in " + looked));
}

void call_for_page(Application::State& state, WebKitWebView* view, const std::string& document,
                   bridge::Call call) {
  std::string label;
  if (state.window_of(view, &label) == nullptr) return;
  dispatch(state, label, document.c_str(), call, [](const std::string&) {});
}

SignalConnection connect_bridge(WebKitWebView* view, Application::State& state) {
  return connect(view, "user-message-received", on_user_message, &state);
}

std::string bridge_core_script(const Application::State& state, std::string_view window_label,
                               std::string_view webview_label) {
  std::string script(scripts::kBridgeCore);
  script = text::replace_all(script, "@VELORAN_CALL_KEY@", state.call_key);
  script = text::replace_all(script, "@VELORAN_WINDOW_LABEL@", js_string_body(window_label));
  script = text::replace_all(script, "@VELORAN_WEBVIEW_LABEL@", js_string_body(webview_label));
  return script;
}

}  // namespace gtk
}  // namespace veloran::shell
