// The link opener's launcher on Linux: addresses go to the desktop's default handler through GIO,
// which passes the address as one argument of the handler's command, never through a shell. Items
// are revealed through the file manager's freedesktop FileManager1 interface.
#include "shell/gtk/services/opener.hpp"

#include <gio/gio.h>

#include <memory>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

// One request in flight. The sender releases it into the GIO call's user data and the callback
// takes it back into a unique_ptr, so it is freed once, after `done` has run.
struct Pending {
  Launcher::Done done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GErrorOut error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out())) {
    pending->done({});
  } else {
    pending->done(unexpected(error.message()));
  }
}

void revealed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GErrorOut error;
  const GVariantPtr answer(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (answer != nullptr) {
    pending->done({});
  } else {
    pending->done(unexpected(error.message()));
  }
}

// The callbacks use only their Pending and not the launcher, so a request may still finish after
// the launcher is gone.
class GtkLauncher final : public Launcher {
 public:
  explicit GtkLauncher(GtkApplication* application) : application_(application) {}

  void open(std::string address, Done done) override {
    const auto context = adopt(gdk_display_get_app_launch_context(gdk_display_get_default()));
    // GIO keeps its own copy of the address and its own reference to the context, so both may go
    // when this returns.
    g_app_info_launch_default_for_uri_async(
        address.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr, launched,
        std::make_unique<Pending>(Pending{std::move(done)}).release());
  }

  void reveal(std::string path, Done done) override {
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
    // g_filename_to_uri gives null for a path that is not absolute. That and a missing bus end
    // here, with `done` run before reveal returns; otherwise it runs later, from the main loop.
    if (uri == nullptr || bus == nullptr) return done(unexpected(std::string("no session bus")));
    const char* uris[] = {uri.get(), nullptr};
    // A file manager that has not answered after 5000 ms ends in revealed with an error, so `done`
    // is not left waiting.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                           nullptr, revealed,
                           std::make_unique<Pending>(Pending{std::move(done)}).release());
  }

 private:
  GtkApplication* application_;
};

}  // namespace

std::unique_ptr<Launcher> make_launcher(GtkApplication* application) {
  return std::make_unique<GtkLauncher>(application);
}

}  // namespace gtk

}  // namespace veloran::shell
