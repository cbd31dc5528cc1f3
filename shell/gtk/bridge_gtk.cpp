#include "shell/gtk/bridge_gtk.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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

// Where the extension lives: beside the executable in a build tree, under lib/ once installed.
std::string extension_directory() {
  GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  if (exe == nullptr) return {};
  GCharPtr dir(g_path_get_dirname(exe.get()));
  for (const char* relative : {"web-extensions", "../lib/veloran-calendar/web-extensions"}) {
    GCharPtr candidate(g_build_filename(dir.get(), relative, nullptr));
    GCharPtr canonical(g_canonicalize_filename(candidate.get(), nullptr));
    if (g_file_test(canonical.get(), G_FILE_TEST_IS_DIR)) return canonical.get();
  }
  return {};
}

void send_reply(WebKitUserMessage* message, const std::string& text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new("veloran-reply", g_variant_new_string(text.c_str())));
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
  const permissions::CallerOrigin origin = state->senders.classify(document);
  const std::string& command = decoded.call.command;
  auto decision = state->authority->check(
      command, [&] { return label; }, label, origin);
  if (build::kTestBuild) {
    g_printerr("bridge: %s %s from %s\n", decision.admitted ? "admitted" : "refused",
               command.c_str(), document);
  }
  if (!decision.admitted) {
    send_reply(message, bridge::encode_error(decision.error));
    return TRUE;
  }

  const permissions::Target target = permissions::split_command(command);
  if (!target.plugin) {
    // The application defines no commands of its own.
    send_reply(message, bridge::encode_error(permissions::command_not_found(command)));
    return TRUE;
  }
  Service* service = state->find_service(target.service);
  if (service == nullptr) {
    send_reply(message, bridge::encode_error(permissions::plugin_not_found(target.service)));
    return TRUE;
  }

  Invocation call;
  call.command = command;
  call.operation = target.operation;
  call.args = decoded.call.args;
  call.origin = origin;
  call.window_label = label;
  call.webview_label = label;
  call.entries = std::move(decision.entries);
  auto held = retain(message);
  auto* raw = held.release();
  auto replied = std::make_shared<bool>(false);
  const bool known = service->handle(call, [raw, replied](Answer answer) {
    if (*replied) return;
    *replied = true;
    send_reply(raw, answer ? bridge::encode_value(*answer) : bridge::encode_error(answer.error()));
    g_object_unref(raw);
  });
  if (!known && !*replied) {
    *replied = true;
    send_reply(raw, bridge::encode_error(permissions::command_not_found(target.operation)));
    g_object_unref(raw);
  }
  return TRUE;
}

}  // namespace

void install_bridge_extension(WebKitWebContext* context) {
  const std::string dir = extension_directory();
  if (dir.empty()) {
    g_warning("the page bridge's web-process extension was not found; pages get no bridge");
    return;
  }
  webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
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
