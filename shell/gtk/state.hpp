#pragma once
// The GTK back end's state, shared by its units: the toolkit's objects for the application and
// its windows, and whom to tell what happens in them. Touched on the main thread only.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/description.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/heap_sight.hpp"
#include "shell/gtk/idle_trim.hpp"
#include "shell/gtk/window/closing.hpp"
#include "shell/gtk/window/color_scheme.hpp"
#include "shell/gtk/window/page_sight.hpp"
#include "shell/menu.hpp"
#include "shell/platform.hpp"
#include "shell/window/closing.hpp"

namespace veloran::shell::gtk {

struct WindowEntry {
  GtkWindow* window = nullptr;  // owned by the GtkApplication while it is open
  WebKitWebView* webview = nullptr;
  std::vector<SignalConnection> signals;
  std::unique_ptr<CloseWatch> closing;  // its page's answer and question while it closes
  std::unique_ptr<PageSight> sight;     // hides the page while the window cannot be seen
};

struct State {
  const Description* description = nullptr;  // outlives the state
  PlatformEvents* events = nullptr;          // the runtime, which outlives the state
  std::vector<Submenu> menu;                 // the application menu, installed at start-up
  Closing closing;                           // which close asks the page, and what follows

  GObjectPtr<GtkApplication> app;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitNetworkSession> session;
  // On the software path: the heap's free memory goes back once the windows stop drawing. It
  // outlives the windows, whose entries hold its connections.
  std::unique_ptr<IdleTrim> idle_trim;
  // The engine heap's pace in this process, by whether any window can be seen. It outlives the
  // windows, whose sight reports to it.
  std::unique_ptr<HeapSight> heap_sight;
  // The desktop's light or dark preference, followed from start-up on.
  std::unique_ptr<DesktopColorScheme> color_scheme;
  std::map<std::string, WindowEntry, std::less<>> windows;
  std::vector<SignalConnection> signals;

  // The window entry of `view` and its label, or none when the view is not (or no longer) one of
  // the windows'.
  const WindowEntry* window_of(const WebKitWebView* view, std::string* label = nullptr) const;
  // The label of the window `view` is in; none (empty) once the window is gone, which the
  // runtime answers with nothing.
  std::string label_of(const WebKitWebView* view) const;
  // Brings the window `label` to the front; false when there is none.
  bool present(std::string_view label) const;
};

}  // namespace veloran::shell::gtk
