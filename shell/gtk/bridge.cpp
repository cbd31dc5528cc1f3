#include "shell/gtk/bridge.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/executable.hpp"
#include "shell/gtk/local_origin.hpp"
#include "shell/gtk/window/print.hpp"
#include "shell/gtk/window/zoom.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

constexpr const char* kExtensionFile = "libveloran-bridge.so";

// Where the extension may live: beside the executable in a build tree, under lib/ and the
// executable's own name once installed (each variant's package has its own copy).
std::vector<std::string> extension_candidates() {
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
  webkit_user_message_send_reply(
      message, webkit_user_message_new(protocol::kReply, g_variant_new_string(text.c_str())));
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  const auto* state = static_cast<const State*>(data);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  // A view that is going away is no window's any more: its calls get no answer at all.
  const std::string label = state->label_of(view);
  if (g_strcmp0(name, protocol::kGesture) == 0) {
    // The top-level document saw the user press a key or a pointer button.
    state->events->pressed(label);
    return TRUE;
  }
  if (g_strcmp0(name, protocol::kCtrlWheel) == 0) {
    if (params != nullptr &&
        g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kCtrlWheelFormat))) {
      gboolean left_alone = FALSE;
      g_variant_get(params, protocol::kCtrlWheelFormat, &left_alone);
      ctrl_wheel_answered(view, left_alone);
    }
    return TRUE;
  }
  if (g_strcmp0(name, protocol::kPrintCall) == 0) {
    if (params != nullptr &&
        g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kPrintCallFormat))) {
      gboolean inside = FALSE;
      gboolean main_frame = FALSE;
      const char* origin = nullptr;
      g_variant_get(params, protocol::kPrintCallRead, &inside, &main_frame, &origin);
      print_call(view, inside, main_frame, origin);
    }
    return TRUE;
  }
  if (g_strcmp0(name, protocol::kCall) != 0) return FALSE;
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kCallFormat)))
    return TRUE;
  const char* token = nullptr;
  const char* address = nullptr;
  const char* payload = nullptr;
  g_variant_get(params, protocol::kCallRead, &token, &address, &payload);
  state->events->message(
      label, PageMessage{token, address, payload},
      [held = std::shared_ptr<WebKitUserMessage>(retain(message).release(), g_object_unref)](
          const std::string& text) { send_reply(held.get(), text); });
  return TRUE;
}

}  // namespace

void send_event(WebKitWebView* view, const builtin::EventService::Delivery& event) {
  webkit_web_view_send_message_to_page(
      view,
      webkit_user_message_new(
          protocol::kEvent,
          g_variant_new(protocol::kEventFormat, event.document_token.c_str(),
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
      webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
      return {};
    }
  }
  std::string looked;
  for (const std::string& dir : candidates) looked += (looked.empty() ? "" : " or ") + dir;
  return unexpected(Error::platform(std::string("the page bridge ") + kExtensionFile +
                                    " is missing: it was looked for in " + looked));
}

SignalConnection connect_bridge(WebKitWebView* view, State& state) {
  return connect(view, "user-message-received", on_user_message, &state);
}

}  // namespace gtk
}  // namespace veloran::shell
