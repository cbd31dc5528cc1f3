#pragma once
// The window shell's own services on GTK: the window and webview queries, and the built-in set.
#include <memory>
#include <vector>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

std::unique_ptr<Service> make_window_service(Application::State& state);
std::unique_ptr<Service> make_webview_service(Application::State& state);

// All of them with the toolkit-free app, event and path services, in the order they are added
// to the application.
std::vector<std::unique_ptr<Service>> make_builtin_services(Application::State& state);

}  // namespace veloran::shell::gtk
