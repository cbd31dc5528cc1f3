#pragma once
// The bar a window shows above its page while the page captures the camera, the microphone or
// the screen (the text is shell/window/capture_notice.hpp's), with Stop, which ends every capture
// of the page.
#include <webkit/webkit.h>

#include <vector>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// Watches the capture states of `view`, with the bar in `bars` (the window's bars).
std::vector<SignalConnection> show_capture_indicator(WebKitWebView* view, GtkWidget* bars);

}  // namespace veloran::shell::gtk
