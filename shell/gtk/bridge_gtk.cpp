/*
 * Carries page calls into the dispatcher and sends answers and events back over WebKit user
 * messages. connect_bridge routes a view's messages to on_user_message, which sorts them by name;
 * a call goes to the dispatcher held in the shared state, together with a callback that works out
 * the sender and one that sends the reply. call_for_page enters the same dispatcher without a
 * message behind it. install_bridge_extension has to succeed first, since the extension is the
 * other end of the channel.
 */
#include "shell/gtk/bridge_gtk.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/executable.hpp"
#include "shell/gtk/local_origin.hpp"
#include "shell/gtk/page_zoom.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

// Text as it may stand between the double quotes of a script's string literal.
std::string js_string_body(std::string_view text) {
  // Dumping the text as JSON does the escaping, and the outer quotes are then cut off. For example
  // a"b dumps as the six characters "a\"b", and substr(1, 4) leaves a\"b. An empty text dumps as
  // two quotes and gives an empty result. The dump throws on invalid UTF-8.
  const std::string quoted = nlohmann::json(std::string(text)).dump();
  return quoted.substr(1, quoted.size() - 2);
}

constexpr const char* kExtensionFile = "libveloran-bridge.so";

// Where the extension may live: beside the executable in a build tree, under lib/ and the
// executable's own name once installed (each variant's package has its own copy).
std::vector<std::string> extension_candidates() {
  // With the executable at /opt/x/bin/app the candidates are /opt/x/bin/web-extensions and
  // /opt/x/lib/app/web-extensions, in that order. Canonicalising removes the ".." so that an error
  // message shows plain paths. Without a known folder the list is empty and the install fails.
  const std::string dir = executable_dir();
  if (dir.empty()) return {};
  const GCharPtr installed(
      g_build_filename("..", "lib", executable_name().c_str(), "web-extensions", nullptr));
  std::vector<std::string> out;
  for (const char* relative : {"web-extensions", static_cast<const char*>(installed.get())}) {
    GCharPtr candidate(g_build_filename(dir.c_str(), relative, nullptr));
    GCharPtr canonical(g_canonicalize_filename(candidate.get(), nullptr));
    out.emplace_back(canonical.get());
  }
  return out;
}

void send_reply(WebKitUserMessage* message, const std::string& text) {
  // The reply and its variant are both created floating and are taken over by the calls they are
  // passed to, so nothing is released here.
  webkit_user_message_send_reply(
      message, webkit_user_message_new(protocol::kReply, g_variant_new_string(text.c_str())));
}

std::optional<Sender> sender_of(const Application::State& state, const WebKitWebView* view,
                                std::string document, std::string token) {
  std::string label;
  // The window's label comes from the shell's own state, not from the message, so a page cannot
  // choose it. A view that belongs to no window has no sender.
  if (state.window_of(view, &label) == nullptr) return std::nullopt;
  return Sender{label, label, std::move(document), std::move(token)};
}

// The top-level document saw the user press a key or a pointer button.
void on_gesture(Application::State& state, WebKitWebView* view) {
  if (gtk::WindowEntry* entry = state.window_of(view)) {
    entry->hand_offs.pressed(HandOffGate::Clock::now());
  }
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* state = static_cast<Application::State*>(data);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, protocol::kGesture) == 0) {
    on_gesture(*state, view);
    return TRUE;
  }
  if (g_strcmp0(name, protocol::kCtrlWheel) == 0) {
    if (params != nullptr &&
        g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kCtrlWheelFormat))) {
      const char* token = nullptr;
      gboolean left_alone = FALSE;
      g_variant_get(params, "(&sb)", &token, &left_alone);
      ctrl_wheel_answered(view, left_alone);
    }
    return TRUE;
  }
  if (g_strcmp0(name, protocol::kCall) != 0) return FALSE;
  // The type has to match before g_variant_get reads the three strings. They are borrowed from the
  // message: they must not be freed and last only as long as it does.
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kCallFormat)))
    return TRUE;
  const char* token = nullptr;
  const char* document = nullptr;
  const char* payload = nullptr;
  g_variant_get(params, "(&s&s&s)", &token, &document, &payload);
  // The sender callback captures locals by reference, so it may run only before this handler
  // returns. The reply callback may run later: it holds its own reference to the message, in a
  // shared_ptr so that the callback can be copied.
  state->dispatcher->message(
      payload, [&] { return sender_of(*state, view, document, token); },
      [held = std::shared_ptr<WebKitUserMessage>(retain(message).release(), g_object_unref)](
          const std::string& text) { send_reply(held.get(), text); });
  return TRUE;
}

}  // namespace

void send_event(WebKitWebView* view, const builtin::EventService::Delivery& event) {
  // No callback is passed, so a failed delivery goes unnoticed here. The handler id is cast
  // because the "x" in the format reads exactly 64 bits from the variable arguments.
  webkit_web_view_send_message_to_page(
      view,
      webkit_user_message_new(
          protocol::kEvent,
          g_variant_new(protocol::kEventFormat, event.document.c_str(),
                        static_cast<gint64>(event.handler), event.message.c_str())),
      nullptr, nullptr, nullptr);
}

Result<void> install_bridge_extension(WebKitWebContext* context) {
  // Without the extension pages would have no bridge at all, while the page scripts still tell
  // them notifications are granted: every notification and new-tab link would be lost silently.
  const std::vector<std::string> candidates = extension_candidates();
  for (const std::string& dir : candidates) {
    GCharPtr file(g_build_filename(dir.c_str(), kExtensionFile, nullptr));
    if (g_file_test(file.get(), G_FILE_TEST_IS_REGULAR)) {
      // The first folder that holds the file wins, so a build tree's copy comes before an
      // installed one. WebKit uses this setting when it starts a web process, so it must be made
      // before then.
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
                   const bridge::Call& call) {
  // The token stays empty because no script sent this call. A view without a window drops the call
  // silently.
  if (auto sender = sender_of(state, view, document, {})) {
    state.dispatcher->call(*sender, call, [](const std::string&) {});
  }
}

SignalConnection connect_bridge(WebKitWebView* view, Application::State& state) {
  return connect(view, "user-message-received", on_user_message, &state);
}

std::string bridge_core_script(const Application::State& state, std::string_view window_label,
                               std::string_view webview_label) {
  // The labels are escaped because they land inside string literals of the script; a quote in a
  // label would otherwise end the literal early.
  return text::fill_template(injected::kBridgeCore,
                             {{"VELORAN_CALL_KEY", state.dispatcher->call_key()},
                              {"VELORAN_WINDOW_LABEL", js_string_body(window_label)},
                              {"VELORAN_WEBVIEW_LABEL", js_string_body(webview_label)}});
}

}  // namespace gtk
}  // namespace veloran::shell
