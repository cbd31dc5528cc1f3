#pragma once
// The GTK back end's application state, shared by its units. Touched on the main thread only.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/description.hpp"
#include "core/permissions/permissions.hpp"
#include "shell/application.hpp"
#include "shell/bridge.hpp"
#include "shell/builtin/builtin.hpp"
#include "shell/builtin/resources.hpp"
#include "shell/dispatch.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/idle_trim.hpp"
#include "shell/gtk/local_origin.hpp"
#include "shell/gtk/opener_gtk.hpp"
#include "shell/gtk/page_zoom.hpp"
#include "shell/navigation.hpp"

namespace veloran::shell {

namespace gtk {

struct WindowEntry {
  GtkWindow* window = nullptr;  // owned by the GtkApplication while it is open
  WebKitWebView* webview = nullptr;
  HandOffGate hand_offs;  // presses of the current top-level document
  std::vector<SignalConnection> signals;
};

}  // namespace gtk

struct Application::State {
  Description description;
  std::vector<std::unique_ptr<Service>> services;
  SetupHook setup;
  std::vector<Submenu> menu;

  gtk::GObjectPtr<GtkApplication> app;
  gtk::GObjectPtr<WebKitWebContext> context;
  gtk::GObjectPtr<WebKitNetworkSession> session;
  std::unique_ptr<App::Backend> backend;
  std::unique_ptr<App> handle;
  // On the software path: the heap's free memory goes back once the windows stop drawing. It
  // outlives the windows, whose entries hold its connections.
  std::unique_ptr<gtk::IdleTrim> idle_trim;
  std::map<std::string, gtk::WindowEntry, std::less<>> windows;
  std::vector<gtk::SignalConnection> signals;
  bool launched = false;
  // The settings file's zoom, read when the first window opens; the views hold it too.
  std::shared_ptr<gtk::PageZoom> zoom;

  // The command bridge: who may call what, this run's call key, where calls come from (local or
  // remote), and the shell's own services (registered after the application's, answering under
  // their own names).
  std::unique_ptr<permissions::Authority> authority;
  std::unique_ptr<Dispatcher> dispatcher;
  // The native objects pages made, which some of the shell's own services keep (so it goes
  // after them).
  std::unique_ptr<builtin::Resources> resources;
  std::vector<std::unique_ptr<Service>> builtin_services;
  builtin::EventService* events = nullptr;  // one of the core services

  // The document of the web view `label` was replaced, or its window closed: what it made goes.
  void forget_document(std::string_view label);

  Service* find_service(std::string_view name) const;
  const gtk::WindowEntry* window_of(const WebKitWebView* view, std::string* label) const;
  gtk::WindowEntry* window_of(const WebKitWebView* view, std::string* label = nullptr);
};

// What the GTK back end's own code and its services reach through the application handle: the
// services get the toolkit objects they need, the window builder the state it fills in.
struct App::Backend {
  Application::State& state;

  GtkApplication* application() const { return state.app.get(); }
  const permissions::Authority& authority() const { return *state.authority; }
  std::unique_ptr<Launcher> launcher() const { return gtk::make_launcher(application()); }
  // The open window labelled `label`, or none.
  GtkWindow* window(std::string_view label) const {
    const auto it = state.windows.find(label);
    return it != state.windows.end() ? it->second.window : nullptr;
  }
};

}  // namespace veloran::shell
