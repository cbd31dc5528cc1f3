#pragma once
// The link opener's launcher on GTK: the desktop's default handlers through GIO, the file manager
// over the application's session bus.
#include <gtk/gtk.h>

#include <memory>

#include "shell/services/opener.hpp"

namespace veloran::shell::gtk {

// `application` must outlive the launcher; its bus connection is looked up at each reveal.
std::unique_ptr<Launcher> make_launcher(GtkApplication* application);

}  // namespace veloran::shell::gtk
