#pragma once
// The page zoom of the application's windows (shell/window/zoom.hpp), kept for the next run in the
// settings file (shell/window/settings.hpp): $XDG_CONFIG_HOME/IDENTIFIER/settings.json.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "shell/gtk/gobject.hpp"
#include "shell/window/settings.hpp"
#include "shell/window/view_keys.hpp"

namespace veloran::shell::gtk {

// One per application: the settings as read at start, and the views that show its zoom.
class PageZoom {
 public:
  // Reads the file; one that is missing gives the defaults, one that cannot be used the
  // defaults and one warning. What waits to be written is written when `app` shuts down.
  PageZoom(std::string_view identifier, GApplication* app);
  PageZoom(const PageZoom&) = delete;
  PageZoom& operator=(const PageZoom&) = delete;
  ~PageZoom();

  double level() const { return file_.settings.zoom; }
  // Shows `level` in every view at once; the file follows when the changes pause (as
  // SettingsWrites times it), written as a new file renamed over the old one so that a reader
  // never sees half of it. A file that cannot be written is reported.
  void set_level(double level);
  // Writes what waits now.
  void flush();

  const std::string& path() const { return path_; }

 private:
  friend void add_page_zoom(GtkWindow*, WebKitWebView*, const std::shared_ptr<PageZoom>&);
  static gboolean write_due(gpointer self);
  void save() const;

  std::string path_;
  SettingsFile file_;
  SettingsWrites writes_;
  guint timer_ = 0;  // the timer of the write that waits
  SignalConnection shutdown_;
  std::list<WebKitWebView*> views_;  // each cleared by its weak pointer when the view goes
};

// Gives `view` the zoom (before its first load) and Ctrl+wheel zooming, page-first: the page has
// the turn, and the shell's page script (shell/injected/channel.js) says whether it cancelled it.
// A turn the engine hands back unused (over a frame that does not scroll) zooms too.
void add_page_zoom(GtkWindow* window, WebKitWebView* view, const std::shared_ptr<PageZoom>& zoom);

// The zoom keys' commands on `view` (one added with add_page_zoom; on any other nothing).
void zoom_page(WebKitWebView* view, ViewCommand command);

// The page in `view` had the Ctrl+wheel turns so far and cancelled them or left them alone (to
// zoom).
void ctrl_wheel_answered(WebKitWebView* view, bool left_alone);

}  // namespace veloran::shell::gtk
