#pragma once
// The page zoom of the application's windows (shell/window/zoom.hpp), kept for the next run in the
// settings (shell/window/settings.hpp), in the back end's settings store.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <list>
#include <memory>

#include "shell/gtk/gobject.hpp"
#include "shell/window/settings.hpp"
#include "shell/window/view_keys.hpp"

namespace veloran::shell::gtk {

// One per application: the settings as read at start, and the views that show its zoom.
class PageZoom {
 public:
  // Reads the settings from `store` (what cannot be used gives the defaults and one warning).
  // What waits to be written is written when `app` shuts down.
  PageZoom(std::unique_ptr<SettingsStore> store, GApplication* app);
  PageZoom(const PageZoom&) = delete;
  PageZoom& operator=(const PageZoom&) = delete;
  ~PageZoom();

  double level() const { return kept_.settings().zoom; }
  // Shows `level` in every view at once; the store follows when the changes pause (as
  // KeptSettings times it).
  void set_level(double level);
  // Writes what waits now.
  void flush();

 private:
  friend void add_page_zoom(GtkWindow*, WebKitWebView*, const std::shared_ptr<PageZoom>&);
  static gboolean write_due(gpointer self);

  KeptSettings kept_;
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
