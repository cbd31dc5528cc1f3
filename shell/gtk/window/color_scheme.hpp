#pragma once
// The window follows the desktop's light or dark preference (policy/color_scheme.hpp): GTK's
// dark variant is asked for while the desktop prefers dark, which turns the bars and menus dark
// and the page's `prefers-color-scheme` with them (the engine reads the same setting).
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/policy/color_scheme.hpp"

namespace veloran::shell::gtk {

class DesktopColorScheme {
 public:
  // Made once GTK is up. Asks the portal on `bus` and follows its changes; GNOME's setting is
  // read and followed where the portal gives no usable answer (and alone without a bus). Nothing
  // changes until a source answers.
  explicit DesktopColorScheme(GDBusConnection* bus);
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;
  ~DesktopColorScheme();

 private:
  void read(const char* method, GAsyncReadyCallback done);
  static void on_read_one(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
  static void finish_read(GObject* bus, GAsyncResult* result, gpointer self, bool read_one);
  static void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GVariant* parameters, gpointer self);
  void portal_said(std::optional<policy::SettingValue> value);
  void follow_gnome();
  void apply();

  policy::UserTheme user_;
  policy::SchemeSources sources_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  guint subscription_ = 0;
  GObjectPtr<GSettings> gnome_;
  SignalConnection gnome_changed_;
};

}  // namespace veloran::shell::gtk
