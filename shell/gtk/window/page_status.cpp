/*
 * Gives a window a strip above the page naming its site and connection state, and labels over the
 * page for the hovered link, the zoom level and full screen. add_page_status builds the widgets
 * and one PageStatus record kept on the window; the signal handlers hold a pointer to that record
 * and update the widgets through it. show_zoom_note comes from outside and finds the same record
 * through the view's window. The zoom and full-screen notes hide themselves by timers that point
 * into the record, so they must not outlast it.
 */
#include "shell/gtk/window/page_status.hpp"

#include <memory>
#include <string>

#include "shell/gtk/committed_address.hpp"
#include "shell/gtk/local_origin.hpp"
#include "shell/gtk/window/bars.hpp"
#include "shell/gtk/window/web_data.hpp"
#include "shell/window/page_status.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

// Serves on two kinds of object: on a window it holds the PageStatus, on a display the style
// provider.
constexpr const char* kStatusKey = "veloran-page-status";

void trace(const char* what, const std::string& text) {
  if (build::kTestBuild) g_printerr("%s: %s\n", what, text.c_str());
}

// A note over the page that hides itself after a while.
struct Note {
  const char* name = "";  // for the trace
  GtkWidget* label = nullptr;
  guint timer = 0;
};

// One window's strip and notes, held by the window; the timers end when the window is destroyed,
// before its widgets go.
struct PageStatus {
  GtkWidget* strip = nullptr;
  GtkWidget* lock = nullptr;
  GtkWidget* not_secure = nullptr;
  GtkWidget* site = nullptr;
  GtkWidget* link = nullptr;
  Note zoom{"zoom note"};
  Note full_screen{"full-screen note"};
  bool page_full_screen = false;  // the page put one of its elements in full screen
  // The text last traced for the strip and the link, so that an update which changes nothing
  // prints nothing. Both start as "hidden", as the widgets do, so a first hide is silent too.
  std::string strip_shown = "hidden";
  std::string link_shown = "hidden";

  // Zeroing each id makes a second call harmless: a source is removed once only.
  void stop_timers() {
    for (Note* n : {&zoom, &full_screen}) {
      if (n->timer != 0) g_source_remove(n->timer);
      n->timer = 0;
    }
  }
};

PageStatus* status_of(GtkWindow* window) {
  return static_cast<PageStatus*>(g_object_get_data(G_OBJECT(window), kStatusKey));
}

// Used by the timer and by leaving full screen. It drops a timer still pending, and a note already
// hidden is left alone, without a trace.
void hide_note(Note& n) {
  if (n.timer != 0) g_source_remove(n.timer);
  n.timer = 0;
  if (!gtk_widget_get_visible(n.label)) return;
  gtk_widget_set_visible(n.label, FALSE);
  trace(n.name, "hidden");
}

// A note shown again before its time is up takes the new text and a full new period, since the old
// timer is dropped first. The count of shown_for is passed as milliseconds. The timer keeps the
// address of `n`, which therefore has to stay where it is until the timer ends.
void show_note(Note& n, const WindowNote& note) {
  gtk_label_set_text(GTK_LABEL(n.label), note.text.c_str());
  gtk_widget_set_visible(n.label, TRUE);
  trace(n.name, note.text);
  if (n.timer != 0) g_source_remove(n.timer);
  n.timer = g_timeout_add(
      static_cast<guint>(note.shown_for.count()),
      +[](gpointer data) -> gboolean {
        auto& note = *static_cast<Note*>(data);
        // Cleared first, so that hide_note does not remove the source that is running; the return
        // value ends it.
        note.timer = 0;
        hide_note(note);
        return G_SOURCE_REMOVE;
      },
      &n);
}

// The theme's on-screen-display look, with room around the text.
constexpr const char* kBubbleCss = ".veloran-bubble { padding: 2px 8px; border-radius: 4px; }";

// Starts hidden and empty; the caller decides when it shows. With START or END alignment, `margin`
// is the gap to that edge of the page.
GtkWidget* bubble(GtkAlign halign, GtkAlign valign, int margin) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_widget_add_css_class(label, "osd");
  gtk_widget_add_css_class(label, "veloran-bubble");
  gtk_widget_set_halign(label, halign);
  gtk_widget_set_valign(label, valign);
  gtk_widget_set_margin_start(label, margin);
  gtk_widget_set_margin_end(label, margin);
  gtk_widget_set_margin_top(label, margin);
  gtk_widget_set_margin_bottom(label, margin);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_widget_set_visible(label, FALSE);
  return label;
}

// Reads the view's committed address and TLS state anew each time. When origin_strip gives no
// value the whole strip is hidden and its old text stays unseen; otherwise exactly one of the lock
// and the not-secure mark shows.
void update_strip(PageStatus& s, WebKitWebView* view) {
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags errors{};
  // All of it must hold: the view has TLS information, there is a certificate, and it has no
  // errors unless it is the test certificate. A plain http page has no TLS information, so it
  // counts as unverified. The certificate belongs to the view and is not released here.
  const bool verified = webkit_web_view_get_tls_info(view, &certificate, &errors) &&
                        certificate != nullptr && (errors == 0 || is_test_certificate(certificate));
  const auto strip =
      origin_strip(committed_address(view), verified, build::kWorkspaceOrigin, kLocalPrefix);
  if (strip) {
    gtk_label_set_text(GTK_LABEL(s.site), strip->site.c_str());
    gtk_widget_set_visible(s.lock, strip->secure);
    gtk_widget_set_visible(s.not_secure, !strip->secure);
  }
  gtk_widget_set_visible(s.strip, strip.has_value());
  const std::string shown =
      strip ? strip->site + (strip->secure ? " secure" : " not secure") : std::string("hidden");
  // For a secure site "example.org" the trace reads "example.org secure"; reloading that page
  // gives the same text and prints nothing.
  if (shown != s.strip_shown) trace("origin strip", shown);
  s.strip_shown = shown;
}

// A null `uri` means no link is under the pointer. The label then keeps its last text, fully
// transparent.
void show_link(PageStatus& s, const char* uri) {
  const std::string shown = uri != nullptr ? link_status(uri) : std::string();
  // Shown and hidden by its opacity, not its visibility: with the bubble mapped and unmapped over
  // the view, the engine opened no second context menu after a first one had been used.
  if (uri != nullptr) gtk_label_set_text(GTK_LABEL(s.link), shown.c_str());
  gtk_widget_set_opacity(s.link, uri != nullptr ? 1 : 0);
  const std::string traced = uri != nullptr ? shown : std::string("hidden");
  if (traced != s.link_shown) trace("link status", traced);
  s.link_shown = traced;
}

GtkWidget* make_strip(PageStatus& s) {
  s.strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(s.strip, "toolbar");
  gtk_widget_set_margin_start(s.strip, 6);
  s.lock = gtk_image_new_from_icon_name("channel-secure-symbolic");
  gtk_widget_set_tooltip_text(s.lock, "The connection is secure");
  gtk_accessible_update_property(GTK_ACCESSIBLE(s.lock), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Secure connection", -1);
  const std::string mark(kNotSecure);
  s.not_secure = gtk_label_new(mark.c_str());
  gtk_widget_add_css_class(s.not_secure, "dim-label");
  s.site = gtk_label_new(nullptr);
  // Cuts a long name at its start, so the end of the host, which tells whose site it is, stays
  // readable: "…example.org" rather than "login.bank…".
  gtk_label_set_ellipsize(GTK_LABEL(s.site), PANGO_ELLIPSIZE_START);
  gtk_label_set_xalign(GTK_LABEL(s.site), 0);
  gtk_widget_set_hexpand(s.site, TRUE);
  gtk_box_append(GTK_BOX(s.strip), s.lock);
  gtk_box_append(GTK_BOX(s.strip), s.not_secure);
  gtk_box_append(GTK_BOX(s.strip), s.site);
  gtk_widget_set_visible(s.strip, FALSE);
  return s.strip;
}

}  // namespace

// Meant to run once per window: the handlers keep a raw pointer to the record, and setting the key
// again would free it under them. Without bars nothing is installed, the result is empty, and
// show_zoom_note later does nothing for the window.
std::vector<SignalConnection> add_page_status(GtkWindow* window, WebKitWebView* view) {
  std::vector<SignalConnection> signals;
  GtkWidget* bars = window_bars_of(window);
  if (bars == nullptr) return signals;
  // The style is added once per display; the provider stored under the key marks that it is done,
  // and the next windows skip this.
  if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      g_object_get_data(G_OBJECT(display), kStatusKey) == nullptr) {
    GtkCssProvider* css = gtk_css_provider_new();
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(css, kBubbleCss);
#else
    gtk_css_provider_load_from_data(css, kBubbleCss, -1);
#endif
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(display), kStatusKey, css, g_object_unref);
  }
  auto owned = std::make_unique<PageStatus>();
  PageStatus& s = *owned;
  window_bars_add(bars, make_strip(s), true);
  s.link = bubble(GTK_ALIGN_START, GTK_ALIGN_END, 0);
  gtk_label_set_ellipsize(GTK_LABEL(s.link), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_opacity(s.link, 0);
  // bubble() leaves its label hidden, but this one stays visible from the start and show_link
  // changes only its opacity.
  gtk_widget_set_visible(s.link, TRUE);
  s.zoom.label = bubble(GTK_ALIGN_END, GTK_ALIGN_START, 12);
  s.full_screen.label = bubble(GTK_ALIGN_CENTER, GTK_ALIGN_START, 24);
  for (GtkWidget* w : {s.link, s.zoom.label, s.full_screen.label}) {
    window_bars_add_over_page(bars, w);
  }
  g_object_set_data_full(G_OBJECT(window), kStatusKey, owned.release(), [](gpointer p) {
    std::default_delete<PageStatus>{}(static_cast<PageStatus*>(p));
  });
  // Something may still hold the window after "destroy", so its data can be freed later than its
  // widgets; a timer firing in between would touch a label that is gone.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     if (PageStatus* st = status_of(GTK_WINDOW(w))) st->stop_timers();
                   }),
                   nullptr);

  PageStatus* p = &s;
  // A new document: the strip says where it is, and no link is under the pointer yet.
  signals.push_back(connect(
      view, "load-changed",
      +[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        // Before the commit the old document is still the one on display, so the strip keeps
        // describing it.
        if (event != WEBKIT_LOAD_COMMITTED) return;
        auto& st = *static_cast<PageStatus*>(data);
        update_strip(st, v);
        show_link(st, nullptr);
      },
      p));
  signals.push_back(connect(
      view, "mouse-target-changed",
      +[](WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
        const bool link = webkit_hit_test_result_context_is_link(hit);
        show_link(*static_cast<PageStatus*>(data),
                  link ? webkit_hit_test_result_get_link_uri(hit) : nullptr);
      },
      p));
  // The page's own full screen (an element's), which the engine ends with Escape.
  signals.push_back(connect(
      view, "enter-fullscreen",
      +[](WebKitWebView*, gpointer data) -> gboolean {
        // Only noted here, for the text chosen when the window's own state changes. FALSE lets the
        // engine go on into full screen.
        static_cast<PageStatus*>(data)->page_full_screen = true;
        return FALSE;
      },
      p));
  signals.push_back(connect(
      view, "leave-fullscreen",
      +[](WebKitWebView*, gpointer data) -> gboolean {
        static_cast<PageStatus*>(data)->page_full_screen = false;
        return FALSE;
      },
      p));
  signals.push_back(connect(
      window, "notify::fullscreened",
      +[](GtkWindow* w, GParamSpec*, gpointer data) {
        auto& st = *static_cast<PageStatus*>(data);
        // Leaving hides the note at once, without waiting for its timer. On entering, the flag
        // picks the text: a video the page enlarged gives Page, the window's own command gives
        // Window.
        if (!gtk_window_is_fullscreen(w)) {
          hide_note(st.full_screen);
          return;
        }
        show_note(st.full_screen, full_screen_note(st.page_full_screen ? FullScreenBy::Page
                                                                       : FullScreenBy::Window));
      },
      p));

  // The pointer left the page: no link is under it.
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion*, gpointer data) {
                     show_link(*static_cast<PageStatus*>(data), nullptr);
                   }),
                   p);
  // The view takes ownership of the controller, so it needs no entry in `signals`.
  gtk_widget_add_controller(GTK_WIDGET(view), motion);
  return signals;
}

// Does nothing while the view is in no window, or in one without a record.
void show_zoom_note(WebKitWebView* view, double level) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  if (PageStatus* s = GTK_IS_WINDOW(root) ? status_of(GTK_WINDOW(root)) : nullptr) {
    show_note(s->zoom, zoom_note(level));
  }
}

}  // namespace veloran::shell::gtk
