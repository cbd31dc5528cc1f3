#include "shell/gtk/window/page_sight.hpp"

#include "shell/gtk/content_bin.hpp"
#include "shell/gtk/x11.hpp"
#include "veloran/build_config.hpp"

#ifdef GDK_WINDOWING_X11
#include "shell/gtk/window/occlusion_x11.hpp"
#endif

namespace veloran::shell::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
const char* sight_name(policy::Sight s) {
  switch (s) {
    case policy::Sight::seen:
      return "seen";
    case policy::Sight::minimised:
      return "minimised";
    case policy::Sight::unmapped:
      return "unmapped";
    case policy::Sight::other_desktop:
      return "on another workspace";
    case policy::Sight::screen_saver:
      return "screen saver";
    case policy::Sight::off_screen:
      return "off the screen";
    case policy::Sight::covered:
      return "covered";
  }
  return "?";
}
#endif

}  // namespace

PageSight::PageSight(GtkWindow* window, GtkWidget* content) : window_(window), content_(content) {
  signals_.push_back(connect(
      window, "map", +[](GtkWidget*, gpointer self) { static_cast<PageSight*>(self)->start(); },
      this));
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) start();
}

PageSight::~PageSight() = default;

void PageSight::start() {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (surface == nullptr || started_) return;
  started_ = true;
#if GTK_CHECK_VERSION(4, 12, 0)
  // The compositor's word that the window cannot be seen (GNOME's mutter and KWin send it;
  // GTK's X11 back end sets it with the minimised state).
  signals_.push_back(connect(
      surface, "notify::state",
      +[](GdkToplevel* toplevel, GParamSpec*, gpointer data) {
        auto* self = static_cast<PageSight*>(data);
        self->suspended_ = (gdk_toplevel_get_state(toplevel) & GDK_TOPLEVEL_STATE_SUSPENDED) != 0;
        self->update();
      },
      this));
#endif
#ifdef GDK_WINDOWING_X11
  if (const auto x = x11::surface_of(surface)) {
    x11_ = X11Occlusion::start(DisplayString(x->display), x->window, [this](policy::Sight s) {
      if (build::kTestBuild) g_printerr("window sight: %s\n", sight_name(s));
      // Between GTK's mapping the window and the window manager's showing it, X has it unmapped
      // for a moment: that is no reason to take the view off (it would only move the focus).
      if (s != policy::Sight::unmapped) shown_once_ = true;
      covered_ = s != policy::Sight::seen && shown_once_;
      update();
    });
  }
#endif
}

void PageSight::update() { content_bin_set_child_shown(content_, !covered_ && !suspended_); }

}  // namespace veloran::shell::gtk
