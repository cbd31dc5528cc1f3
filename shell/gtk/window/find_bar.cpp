#include "shell/gtk/window/find_bar.hpp"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/gtk/bridge_protocol.hpp"
#include "shell/gtk/content_bin.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/window/bars.hpp"
#include "shell/window/find_in_page.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kFindBarKey = "veloran-find-bar";

// One window's bar, held by the window until it is finalised: its widgets and the web view have
// gone by then, so none of their signals outlives it. The runtime keeps whether it is open, what
// it looks for and what it shows; the bar tells it what happens and carries out its updates.
struct FindBar {
  PlatformEvents* events = nullptr;  // the runtime, which outlives the window
  std::string window;                // the label the runtime knows the window by
  GtkWidget* bar = nullptr;          // GtkSearchBar
  GtkWidget* entry = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* previous = nullptr;
  GtkWidget* next = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* marked = nullptr;       // the content bin the view is in, which draws the marks
  GObjectPtr<GCancellable> pending;  // the answers on their way, cancelled with the bar
  bool focus_when_mapped = false;    // opened while the entry could not take the focus yet
  std::string shown;                 // the label as last shown
  std::vector<SignalConnection> signals;

  FindBar() = default;
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  ~FindBar() {
    if (pending != nullptr) g_cancellable_cancel(pending.get());
  }
};

void trace(const char* what, const std::string& text = {}) {
  if (build::kTestBuild) g_printerr("find bar: %s%s\n", what, text.c_str());
}

void show(FindBar& f, const FindUpdate& update) {
  const std::string& text = update.label;
  gtk_label_set_text(GTK_LABEL(f.label), text.c_str());
  if (update.no_results) {
    gtk_widget_add_css_class(f.entry, "error");
  } else {
    gtk_widget_remove_css_class(f.entry, "error");
  }
  gtk_widget_set_sensitive(f.previous, update.can_step);
  gtk_widget_set_sensitive(f.next, update.can_step);
  if (text != f.shown) trace("label ", "\"" + text + "\"");
  f.shown = text;
}

// The marks from the page's side, drawn over the view.
void mark(FindBar& f, GVariant* numbers) {
  gsize count = 0;
  const auto* data =
      static_cast<const double*>(g_variant_get_fixed_array(numbers, &count, sizeof(double)));
  content_bin_set_marks(f.marked, find_marks(std::span<const double>(data, count),
                                             webkit_web_view_get_zoom_level(f.view),
                                             gtk_widget_get_width(GTK_WIDGET(f.view)),
                                             gtk_widget_get_height(GTK_WIDGET(f.view))));
}

void answered(GObject* source, GAsyncResult* result, gpointer data) {
  GErrorOut error;
  const auto reply = adopt(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the bar is gone
  auto& f = *static_cast<FindBar*>(data);
  GVariant* params = reply != nullptr ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  FindAnswer answer;
  GVariantPtr numbers;
  if (params != nullptr &&
      g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kFindAnswerFormat))) {
    guint total = 0;
    g_variant_get_child(params, 0, "u", &total);
    answer.total = total;
    g_variant_get_child(params, 1, "u", &answer.current);
    numbers.reset(g_variant_get_child_value(params, 2));
  }
  const FindUpdate update = f.events->find_answered(f.window, answer);
  if (update.marks) {
    if (numbers != nullptr) {
      mark(f, numbers.get());
    } else {
      content_bin_set_marks(f.marked, {});
    }
  }
  show(f, update);
}

void ask(FindBar& f, const std::string& text, protocol::FindWire step) {
  webkit_web_view_send_message_to_page(
      f.view,
      webkit_user_message_new(protocol::kFind, g_variant_new(protocol::kFindFormat, text.c_str(),
                                                             static_cast<guint>(step))),
      f.pending.get(), answered, &f);
}

// What the page's side is asked, and what the bar shows.
void apply(FindBar& f, const FindUpdate& update) {
  switch (update.step) {
    case FindStep::None:
      break;
    case FindStep::Clear:
      content_bin_set_marks(f.marked, {});
      webkit_web_view_send_message_to_page(
          f.view,
          webkit_user_message_new(protocol::kFind,
                                  g_variant_new(protocol::kFindFormat, "",
                                                static_cast<guint>(protocol::FindWire::Clear))),
          nullptr, nullptr, nullptr);
      break;
    case FindStep::Search:
      ask(f, update.text, protocol::FindWire::Search);
      break;
    case FindStep::Refine:
      ask(f, update.text, protocol::FindWire::Refine);
      break;
    case FindStep::Next:
      ask(f, update.text, protocol::FindWire::Next);
      break;
    case FindStep::Previous:
      ask(f, update.text, protocol::FindWire::Previous);
      break;
  }
  show(f, update);
}

void step(FindBar& f, bool forward) { apply(f, f.events->find_stepped(f.window, forward)); }

void focus_entry(FindBar& f) {
  gtk_widget_grab_focus(f.entry);
  gtk_editable_select_region(GTK_EDITABLE(f.entry), 0, -1);
}

// The bar shows, the focus in its entry with its text selected.
void show_bar(FindBar& f) {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(f.bar), TRUE);
  f.focus_when_mapped = !gtk_widget_get_mapped(f.entry);
  focus_entry(f);
}

// What the bar does, shows and asks after `update`: opened or closed by the runtime, or as it was.
// Closed by the runtime before the bar is hidden, which reports the bar's close again.
void carry_out(FindBar& f, const FindUpdate& update) {
  switch (update.bar) {
    case FindBarChange::Stays:
      apply(f, update);
      break;
    case FindBarChange::Opens:
      show_bar(f);
      trace("open");
      apply(f, update);
      break;
    case FindBarChange::Closes:
      f.focus_when_mapped = false;
      gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(f.bar), FALSE);
      apply(f, update);
      gtk_widget_grab_focus(GTK_WIDGET(f.view));
      trace("closed");
      break;
  }
}

// Ctrl+F: the bar shows and takes the focus, open or not.
void open(FindBar& f) {
  show_bar(f);
  carry_out(f, f.events->find_opened(f.window, gtk_editable_get_text(GTK_EDITABLE(f.entry))));
}

// The bar's close button: it is closed once.
void close(FindBar& f) {
  const FindUpdate update = f.events->find_closed(f.window);
  if (update.bar == FindBarChange::Closes) carry_out(f, update);
}

// The signals of the entry and the buttons that step on or back, (instance, data) alike.
void step_on(gpointer, gpointer data) { step(*static_cast<FindBar*>(data), true); }
void step_back(gpointer, gpointer data) { step(*static_cast<FindBar*>(data), false); }

// A key in the entry or the window: whether it was the bar's.
bool key(FindBar& f, FindKey key, bool shift) {
  const FindUpdate update = f.events->find_key(f.window, key, shift);
  if (update.taken) carry_out(f, update);
  return update.taken;
}

// Enter and Shift+Enter, before the entry would take them as its activation. (Escape comes as
// the search entry's stop-search.)
gboolean entry_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                   gpointer data) {
  const bool enter =
      keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
  return key(*static_cast<FindBar*>(data), enter ? FindKey::Enter : FindKey::Other,
             (state & GDK_SHIFT_MASK) != 0);
}

GtkWidget* step_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, name);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  // The focus stays in the entry, so typing goes on after a click.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

void connect_bar(FindBar& f) {
  FindBar* p = &f;
  auto& s = f.signals;
  s.push_back(connect(
      f.entry, "changed",
      +[](GtkEditable* entry, gpointer data) {
        auto& bar = *static_cast<FindBar*>(data);
        apply(bar, bar.events->find_typed(bar.window, gtk_editable_get_text(entry)));
      },
      p));
  // Opened, the entry takes the focus (and selects its text) once it is there to take it: the
  // bar's revealer maps it only as it starts to show, and a text selected before is lost.
  s.push_back(connect(
      f.entry, "map",
      +[](GtkWidget*, gpointer data) {
        auto& bar = *static_cast<FindBar*>(data);
        if (!bar.focus_when_mapped) return;
        bar.focus_when_mapped = false;
        focus_entry(bar);
      },
      p));
  // The search entry's own keys (Ctrl+G, Ctrl+Shift+G, Escape) and the buttons.
  s.push_back(connect(f.entry, "next-match", step_on, p));
  s.push_back(connect(f.entry, "previous-match", step_back, p));
  s.push_back(connect(f.next, "clicked", step_on, p));
  s.push_back(connect(f.previous, "clicked", step_back, p));
  s.push_back(connect(
      f.entry, "stop-search",
      +[](GtkSearchEntry*, gpointer data) {
        key(*static_cast<FindBar*>(data), FindKey::Escape, false);
      },
      p));
  // The bar's close button.
  s.push_back(connect(
      f.bar, "notify::search-mode-enabled",
      +[](GtkSearchBar* bar, GParamSpec*, gpointer data) {
        if (!gtk_search_bar_get_search_mode(bar)) close(*static_cast<FindBar*>(data));
      },
      p));
  // The page scrolled or its viewport changed size: the marks move with it.
  s.push_back(connect(
      f.view, "user-message-received",
      +[](WebKitWebView*, WebKitUserMessage* message, gpointer data) -> gboolean {
        if (g_strcmp0(webkit_user_message_get_name(message), protocol::kFindMarks) != 0) {
          return FALSE;
        }
        auto& bar = *static_cast<FindBar*>(data);
        GVariant* params = webkit_user_message_get_parameters(message);
        if (bar.events->find_marks_sent(bar.window) && params != nullptr &&
            g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kFindMarksFormat))) {
          const GVariantPtr numbers(g_variant_get_child_value(params, 0));
          mark(bar, numbers.get());
        }
        return TRUE;
      },
      p));
  // A new document: the answers about the old one are void, and the new one is searched once
  // it is there.
  s.push_back(connect(
      f.view, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto& bar = *static_cast<FindBar*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) {
          bar.events->find_document_gone(bar.window);
          content_bin_set_marks(bar.marked, {});
        }
        if (event == WEBKIT_LOAD_FINISHED) apply(bar, bar.events->find_loaded(bar.window));
      },
      p));
  s.push_back(connect(
      f.view, "web-process-terminated",
      +[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto& bar = *static_cast<FindBar*>(data);
        bar.events->find_document_gone(bar.window);
        content_bin_set_marks(bar.marked, {});
      },
      p));
}

FindBar* find_bar(State& state, GtkWindow* window, WebKitWebView* view) {
  if (auto* f = static_cast<FindBar*>(g_object_get_data(G_OBJECT(window), kFindBarKey))) return f;
  GtkWidget* bars = window_bars_of(window);
  std::string label;
  if (bars == nullptr || state.window_of(view, &label) == nullptr) return nullptr;

  auto f = std::make_unique<FindBar>();
  f->events = state.events;
  f->window = std::move(label);
  f->view = view;
  f->marked = gtk_widget_get_parent(GTK_WIDGET(view));
  f->pending = adopt(g_cancellable_new());
  f->entry = gtk_search_entry_new();
  g_object_set(f->entry, "placeholder-text", "Find in page", nullptr);
  gtk_widget_set_size_request(f->entry, 280, -1);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(entry_key), f.get());
  gtk_widget_add_controller(f->entry, keys);

  f->label = gtk_label_new("");
  gtk_widget_add_css_class(f->label, "dim-label");
  gtk_label_set_width_chars(GTK_LABEL(f->label), 10);
  f->previous = step_button("go-up-symbolic", "Previous match");
  f->next = step_button("go-down-symbolic", "Next match");
  GtkWidget* steps = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(steps, "linked");
  gtk_box_append(GTK_BOX(steps), f->previous);
  gtk_box_append(GTK_BOX(steps), f->next);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(row), f->entry);
  gtk_box_append(GTK_BOX(row), f->label);
  gtk_box_append(GTK_BOX(row), steps);

  f->bar = gtk_search_bar_new();
  gtk_search_bar_set_child(GTK_SEARCH_BAR(f->bar), row);
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(f->bar), TRUE);
  window_bars_add(bars, f->bar, true);
  connect_bar(*f);

  FindBar* bar = f.get();
  g_object_set_data_full(G_OBJECT(window), kFindBarKey, f.release(), [](gpointer p) {
    std::default_delete<FindBar>{}(static_cast<FindBar*>(p));
  });
  return bar;
}

}  // namespace

void find_bar_open(State& state, GtkWindow* window, WebKitWebView* view) {
  if (FindBar* f = find_bar(state, window, view)) open(*f);
}

void find_bar_step(State& state, GtkWindow* window, WebKitWebView* view, bool forward) {
  if (FindBar* f = find_bar(state, window, view)) key(*f, FindKey::Again, !forward);
}

}  // namespace veloran::shell::gtk
