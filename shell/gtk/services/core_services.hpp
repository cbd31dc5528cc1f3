#pragma once
// The window shell's own services on GTK: app, event, window, webview and path.
#include <memory>
#include <vector>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

std::unique_ptr<Service> make_app_service(Application::State& state);
std::unique_ptr<Service> make_event_service(Application::State& state);
std::unique_ptr<Service> make_window_service(Application::State& state);
std::unique_ptr<Service> make_webview_service(Application::State& state);
std::unique_ptr<Service> make_path_service(Application::State& state);

// All of them, in the order they are added to the application.
std::vector<std::unique_ptr<Service>> make_core_services(Application::State& state);

// Drops the event listeners of documents that `view` has left.
void forget_listeners_of(Application::State& state, WebKitWebView* view);

}  // namespace veloran::shell::gtk
