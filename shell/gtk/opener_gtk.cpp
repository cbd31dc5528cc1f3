// The link opener on Linux: addresses go to the desktop's default handler through GIO, which
// passes the address as one argument of the handler's command, never through a shell. Items are
// revealed through the file manager's freedesktop FileManager1 interface.
#include <gio/gio.h>

#include <memory>

#include "shell/builtin/args.hpp"
#include "shell/gtk/state.hpp"
#include "shell/opener_scope.hpp"
#include "shell/runtime.hpp"
#include "shell/services.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

// Carries a reply through the user-data pointer of a C callback. The method that starts the call
// releases it, and the callback takes it back into a unique_ptr, so it is freed whether the call
// succeeds or fails.
struct PendingReply {
  Reply reply;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  GErrorOut error;
  const bool ok = g_app_info_launch_default_for_uri_finish(result, error.out());
  if (ok) {
    pending->reply(nlohmann::json(nullptr));
  } else {
    pending->reply(unexpected("cannot open the address: " + error.message()));
  }
}

// The answer's content is not used: a value means success and null means an error, a timeout
// included.
void revealed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  GErrorOut error;
  const GVariantPtr answer(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (answer != nullptr) {
    pending->reply(nlohmann::json(nullptr));
  } else {
    pending->reply(unexpected("no file manager could show the item: " + error.message()));
  }
}

// Both operations answer either at once, when a check refuses the request, or later from
// `launched` or `revealed`. `initialize` must run before `handle`, since the operations use the
// pointers and the scope it sets.
class LinkOpener final : public Service {
 public:
  explicit LinkOpener(bool intercept_links) : intercept_links_(intercept_links) {}

  std::string_view name() const override { return "opener"; }

  std::vector<PageScriptSource> page_scripts() const override {
    if (!intercept_links_) return {};
    return {{"link-rule.js", injected::kLinkRule}};
  }

  Result<void> initialize(App& app) override {
    application_ = state_of(app).app.get();
    authority_ = &app.runtime().authority();
    scope_ = std::make_unique<OpenerScope>(authority_->service_scope("opener"));
    return {};
  }

  // An operation it does not know returns false with `reply` unused. For the other two the reply
  // is moved away, so it must not be touched afterwards.
  bool handle(const Invocation& call, Reply reply) override {
    if (call.operation == "open_url") {
      open_url(call, std::move(reply));
    } else if (call.operation == "reveal_item_in_dir") {
      reveal(call, std::move(reply));
    } else {
      return false;
    }
    return true;
  }

 private:
  void open_url(const Invocation& call, Reply reply) {
    auto url = args::text(call.args, "url");
    if (!url) return reply(unexpected(url.error()));
    std::optional<std::string> program;
    // A missing or null `with` means the default handler. Any other value that is not text is an
    // error, not a request without a program.
    if (const auto with = call.args.find("with"); with != call.args.end() && !with->is_null()) {
      if (!with->is_string()) return reply(unexpected(std::string("argument `with` must be text")));
      program = with->get<std::string>();
    }
    std::vector<const permissions::Scope*> command_scopes;
    // Entries without a scope add nothing to the list. `check` weighs these together with the
    // service's own scope, which `scope_` was built from.
    for (const auto& entry : call.entries) {
      if (entry.scope) command_scopes.push_back(authority_->command_scope(*entry.scope));
    }
    if (auto allowed = scope_->check(*url, program, command_scopes); !allowed) {
      return reply(unexpected(allowed.error()));
    }
    if (program) {
      // The allow list admits no named program; were one admitted, it would be run here.
      return reply(unexpected("Not allowed to open url " + *url + " with " + *program));
    }
    // What is opened is the parsed address, and it must pass the list as well.
    const auto address = address_to_open(*url);
    // From here on `program` is empty, so the second check judges the address for the default
    // handler alone.
    if (!address) return reply(unexpected(address.error()));
    if (auto allowed = scope_->check(*address, program, command_scopes); !allowed) {
      return reply(unexpected(allowed.error()));
    }
    // The context ties the launch to this display, so the handler opens there.
    const auto context = adopt(gdk_display_get_app_launch_context(gdk_display_get_default()));
    g_app_info_launch_default_for_uri_async(
        address->c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr, launched,
        std::make_unique<PendingReply>(PendingReply{std::move(reply)}).release());
  }

  void reveal(const Invocation& call, Reply reply) {
    auto path = args::text(call.args, "path");
    if (!path) return reply(unexpected(path.error()));
    // A relative path would depend on this process's working directory, which the caller does not
    // know.
    if (!g_path_is_absolute(path->c_str())) {
      return reply(unexpected("`" + *path + "` is not an absolute path"));
    }
    // The test follows symbolic links, so a link whose target is gone counts as missing.
    if (!g_file_test(path->c_str(), G_FILE_TEST_EXISTS)) {
      return reply(unexpected("`" + *path + "` does not exist"));
    }
    GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
    if (uri == nullptr || bus == nullptr) {
      return reply(unexpected(std::string("no file manager could show the item: no session bus")));
    }
    const char* uris[] = {uri.get(), nullptr};
    // "^as" reads the null-terminated array above and copies its strings, so the locals may go
    // before the answer comes. The call gives up after 5000 ms, and `revealed` then replies with
    // the error.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, revealed,
        std::make_unique<PendingReply>(PendingReply{std::move(reply)}).release());
  }

  bool intercept_links_;
  // Borrowed, like `authority_` below, and null until `initialize`.
  GtkApplication* application_ = nullptr;
  const permissions::Authority* authority_ = nullptr;
  std::unique_ptr<OpenerScope> scope_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Service> link_opener(bool intercept_links) {
  return std::make_unique<gtk::LinkOpener>(intercept_links);
}

}  // namespace veloran::shell
