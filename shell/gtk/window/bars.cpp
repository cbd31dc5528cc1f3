/*
 * Builds the vertical box that holds a window's page and its bars, and finds that box again from
 * the window. The box keeps a pointer to the page's overlay under one key. The functions that add
 * to the box read that pointer to place a widget around or over the page, and the lookup knows the
 * box by it, so they need a box that window_bars_new made.
 */
#include "shell/gtk/window/bars.hpp"

#include <memory>
#include <utility>

#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

// The overlay holding the page, as the box's child.
constexpr const char* kContentKey = "veloran-bars-content";

}  // namespace

GtkWidget* window_bars_new(GtkWidget* content) {
  GtkWidget* bars = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), content);
  gtk_widget_set_vexpand(overlay, TRUE);
  gtk_box_append(GTK_BOX(bars), overlay);
  g_object_set_data(G_OBJECT(bars), kContentKey, overlay);
  return bars;
}

MessageBar message_bar_new(PangoEllipsizeMode ellipsize) {
  MessageBar m{gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6), gtk_label_new(nullptr)};
  gtk_widget_add_css_class(m.bar, "toolbar");
  gtk_label_set_xalign(GTK_LABEL(m.label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(m.label), ellipsize);
  gtk_widget_set_hexpand(m.label, TRUE);
  gtk_widget_set_margin_start(m.label, 6);
  gtk_box_append(GTK_BOX(m.bar), m.label);
  return m;
}

void window_bars_add(GtkWidget* bars, GtkWidget* bar, bool top) {
  auto* content = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bars), kContentKey));
  if (top) {
    // Goes directly above the page, below the top bars added earlier. For the first one the
    // overlay has no previous sibling, and null makes the box insert at its start. Adding A, then
    // B gives A, B, page.
    gtk_box_insert_child_after(GTK_BOX(bars), bar, gtk_widget_get_prev_sibling(content));
  } else {
    gtk_box_append(GTK_BOX(bars), bar);
  }
}

void window_bars_add_over_page(GtkWidget* bars, GtkWidget* widget) {
  auto* overlay = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bars), kContentKey));
  gtk_widget_set_can_target(widget, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
}

GtkWidget* window_bars_of(GtkWindow* window) {
  // The window's child, or a child of the box a page's own menu bar put around it.
  GtkWidget* child = gtk_window_get_child(window);
  // Depth 0 looks at the window's child and its siblings, depth 1 at the children of that first
  // child. Nothing deeper is searched.
  for (int depth = 0; child != nullptr && depth < 2; ++depth) {
    for (GtkWidget* c = child; c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (g_object_get_data(G_OBJECT(c), kContentKey) != nullptr) return c;
    }
    child = gtk_widget_get_first_child(child);
  }
  return nullptr;
}

void report_bounds_when_drawn(GtkWidget* widget, std::string what) {
  if (!build::kTestBuild) return;
  struct Report {
    std::string what;
    int frames = 0;
  };
  // The callback owns the report: GTK frees it through the last argument when the callback is
  // removed, by its own return value or with the widget.
  gtk_widget_add_tick_callback(
      widget,
      +[](GtkWidget* w, GdkFrameClock*, gpointer data) -> gboolean {
        auto& report = *static_cast<Report*>(data);
        graphene_rect_t r;
        // The first tick only counts. From the second on, a failed bounds computation tries again
        // at the next frame.
        if (++report.frames < 2 ||
            !gtk_widget_compute_bounds(w, GTK_WIDGET(gtk_widget_get_root(w)), &r)) {
          return G_SOURCE_CONTINUE;
        }
        g_printerr("%s at %.0f %.0f %.0f %.0f\n", report.what.c_str(), r.origin.x, r.origin.y,
                   r.size.width, r.size.height);
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Report>(Report{std::move(what)}).release(),
      +[](gpointer data) { std::default_delete<Report>{}(static_cast<Report*>(data)); });
}

}  // namespace veloran::shell::gtk
