/*
 * Shows in a bar what the page is capturing, and ends the captures from the bar's button. A change
 * to one of the view's three capture states runs update, which works the text out anew from all
 * three. The button only sets states; the bar then follows through the same notifications. One
 * Indicator serves all the handlers and is freed with the bar, so the returned connections must
 * not fire after the bar is gone.
 */
#include "shell/gtk/window/capture_indicator.hpp"

#include <memory>
#include <string>

#include "shell/gtk/window/bars.hpp"
#include "shell/window/capture_notice.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

CaptureState state_of(WebKitMediaCaptureState s) {
  switch (s) {
    case WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE:
      return CaptureState::Active;
    case WEBKIT_MEDIA_CAPTURE_STATE_MUTED:
      return CaptureState::Muted;
    case WEBKIT_MEDIA_CAPTURE_STATE_NONE:
      break;
  }
  // A value that no case names counts as no capture too.
  return CaptureState::None;
}

// The bar's widgets, owned by the window's bars; the view is the bar's window's.
struct Indicator {
  WebKitWebView* view = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* stop = nullptr;
  // The text last put on the label; empty while the bar is hidden.
  std::string shown;
};

void update(Indicator& ind) {
  const std::string text =
      capture_notice_text({state_of(webkit_web_view_get_camera_capture_state(ind.view)),
                           state_of(webkit_web_view_get_microphone_capture_state(ind.view)),
                           state_of(webkit_web_view_get_display_capture_state(ind.view))});
  // A notification that leaves the text as it was changes nothing on screen.
  if (text == ind.shown) return;
  // Read before `shown` is replaced. The button's place is reported only when the bar goes from
  // hidden to visible, not when one text follows another.
  const bool was_shown = !ind.shown.empty();
  ind.shown = text;
  gtk_label_set_text(GTK_LABEL(ind.label), text.c_str());
  gtk_widget_set_visible(ind.bar, !text.empty());
  if (build::kTestBuild) {
    g_printerr("capture indicator: %s\n", text.empty() ? "closed" : text.c_str());
    if (!was_shown && !text.empty()) report_bounds_when_drawn(ind.stop, "capture indicator: stop");
  }
}

// Ends the page's captures: its tracks end, and it must ask again for more.
void stop(GtkButton*, gpointer data) {
  auto& ind = *static_cast<Indicator*>(data);
  // Muted captures are ended as well: the test is for anything but NONE. The bar is not hidden
  // here, since update does that once the states change.
  if (webkit_web_view_get_camera_capture_state(ind.view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
    webkit_web_view_set_camera_capture_state(ind.view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  if (webkit_web_view_get_microphone_capture_state(ind.view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
    webkit_web_view_set_microphone_capture_state(ind.view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  if (webkit_web_view_get_display_capture_state(ind.view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
    webkit_web_view_set_display_capture_state(ind.view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  if (build::kTestBuild) g_printerr("capture indicator: stopped\n");
  // The button that was pressed goes away with the bar, so the keyboard focus is handed to the
  // page.
  gtk_widget_grab_focus(GTK_WIDGET(ind.view));
}

}  // namespace

std::vector<SignalConnection> show_capture_indicator(WebKitWebView* view, GtkWidget* bars) {
  auto owned = std::make_unique<Indicator>();
  Indicator* ind = owned.get();
  ind->view = view;
  const MessageBar message = message_bar_new(PANGO_ELLIPSIZE_END);
  ind->bar = message.bar;
  ind->label = message.label;
  ind->stop = gtk_button_new_with_label("Stop");
  gtk_widget_set_tooltip_text(ind->stop, "Stop the page's camera, microphone and screen sharing");
  gtk_box_append(GTK_BOX(ind->bar), ind->stop);
  g_signal_connect(ind->stop, "clicked", G_CALLBACK(stop), ind);
  // From here the bar owns the Indicator. `ind` stays valid for the handlers as long as the bar
  // lives.
  g_object_set_data_full(
      G_OBJECT(ind->bar), "veloran-capture-indicator", owned.release(),
      [](gpointer p) { std::default_delete<Indicator>{}(static_cast<Indicator*>(p)); });
  // GTK 4 widgets start visible. Hiding the bar matches the empty `shown`, from which update tells
  // whether the bar was up.
  gtk_widget_set_visible(ind->bar, FALSE);
  window_bars_add(bars, ind->bar, true);

  std::vector<SignalConnection> signals;
  for (const char* property : {"notify::camera-capture-state", "notify::microphone-capture-state",
                               "notify::display-capture-state"}) {
    signals.push_back(connect(
        view, property,
        +[](WebKitWebView*, GParamSpec*, gpointer data) { update(*static_cast<Indicator*>(data)); },
        ind));
  }
  return signals;
}

}  // namespace veloran::shell::gtk
