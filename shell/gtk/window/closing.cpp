/*
 * Carries the closing of windows between the toolkit, the page and state.closing, which makes the
 * decisions. Signals, the timer and the question's buttons are reported to state.closing, and
 * apply carries out the step it returns: ask a page, destroy a window or quit. Each window's
 * CloseWatch holds its timer and its open question, and the handlers get it as a raw pointer. A
 * step can end in the destruction of that CloseWatch, so a handler applies it last.
 */
#include "shell/gtk/window/closing.hpp"

#include <utility>

#include "shell/gtk/state.hpp"
#include "shell/gtk/window/recovery.hpp"
#include "shell/window/closing.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

void trace(const char* what, const std::string& label) {
  if (build::kTestBuild) g_printerr("closing: %s (%s)\n", what, label.c_str());
}

// Carries out what the closing decided. Closing a window destroys its CloseWatch: callers touch
// none of theirs after this.
void apply(State& state, const CloseStep& step) {
  switch (step.kind) {
    case CloseStep::Kind::None:
      return;
    case CloseStep::Kind::Ask: {
      const auto it = state.windows.find(step.label);
      // The window may have gone since the step was decided; then there is nothing left to ask.
      if (it == state.windows.end()) return;
      trace("asking the page", step.label);
      // The timer starts before the page is asked, and the entry is not touched after that: should
      // the answer arrive within the call, it finds the timer running, and it may remove the
      // entry.
      it->second.closing->start_timer();
      webkit_web_view_try_close(it->second.webview);
      return;
    }
    case CloseStep::Kind::Close: {
      const auto it = state.windows.find(step.label);
      if (it == state.windows.end()) return;
      trace("closing the window", step.label);
      // This runs the window's "destroy" handler, which erases the entry and calls
      // closing_window_gone, so apply can be entered again from here. `it` is invalid afterwards.
      gtk_window_destroy(it->second.window);
      return;
    }
    case CloseStep::Kind::Quit:
      trace("quitting", step.label);
      g_application_quit(G_APPLICATION(state.app.get()));
      return;
  }
}

// The window's close button, the window manager's request and Close Window.
gboolean on_close_request(GtkWindow*, gpointer data) {
  auto* watch = static_cast<CloseWatch*>(data);
  State& state = watch->state();
  const auto it = state.windows.find(watch->label());
  // FALSE leaves the request to the toolkit, which destroys the window. TRUE, at the end, keeps
  // the window open until a later step closes it.
  if (it == state.windows.end()) return FALSE;
  const CloseStep step =
      state.closing.close_window(watch->label(), page_answers(it->second.webview));
  // Closing at once is the toolkit's own way: the window goes when the signal lets it.
  if (step.kind == CloseStep::Kind::Close && step.label == watch->label()) return FALSE;
  apply(state, step);
  return TRUE;
}

// The page let its window go: the engine asks for the view to be closed.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* watch = static_cast<CloseWatch*>(data);
  trace("the page let go", watch->label());
  State& state = watch->state();
  apply(state, state.closing.page_let_go(watch->label()));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  // Alerts, confirmations and prompts keep the engine's own dialog in the view.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    return FALSE;
  }
  auto* watch = static_cast<CloseWatch*>(data);
  auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
  watch->show_question(window, dialog);
  trace("question shown", watch->label());
  watch->state().closing.question_shown(watch->label());
  // TRUE tells the engine that the question is dealt with here, so it shows no dialog of its own.
  return TRUE;
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* watch = static_cast<CloseWatch*>(data);
  // This only takes down an open question and its dialog. What becomes of the window is for
  // page_gone to decide.
  watch->answer_question(false);
  State& state = watch->state();
  apply(state, state.closing.page_gone(watch->label()));
}

gboolean on_time_up(gpointer data) {
  auto* watch = static_cast<CloseWatch*>(data);
  // Told before apply, because this source ends with the return value below, while ~CloseWatch,
  // which apply may run, removes any source that timer_ still names.
  watch->timer_fired();
  trace("no answer in time", watch->label());
  State& state = watch->state();
  apply(state, state.closing.time_up(watch->label()));
  return G_SOURCE_REMOVE;
}

// The user's answer, from the dialog.
void answered(CloseWatch* watch, bool leave) {
  trace(leave ? "leave" : "stay", watch->label());
  // The page gets its answer and the dialog goes before the next step, which may destroy the
  // window and `watch` with it.
  watch->answer_question(leave);
  State& state = watch->state();
  apply(state, state.closing.question_answered(watch->label(), leave));
}

GtkWidget* label_new(const char* text, bool heading) {
  GtkWidget* label = gtk_label_new(nullptr);
  if (heading) {
    // Escaped, since a "<" or "&" in the text would otherwise be read as markup.
    const GCharPtr markup(g_markup_printf_escaped("<b><big>%s</big></b>", text));
    gtk_label_set_markup(GTK_LABEL(label), markup.get());
  } else {
    gtk_label_set_text(GTK_LABEL(label), text);
  }
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// The leave question: a modal dialog over the window, Leave its default, Stay on Escape and on
// the dialog's own close button.
GtkWidget* question_dialog_new(GtkWindow* parent, CloseWatch* watch) {
  const LeaveQuestion q;
  GtkWidget* dialog = gtk_window_new();
  GtkWindow* w = GTK_WINDOW(dialog);
  if (parent != nullptr) {
    gtk_window_set_title(w, gtk_window_get_title(parent));  // the heading says the question
    gtk_window_set_transient_for(w, parent);
  }
  gtk_window_set_modal(w, TRUE);
  gtk_window_set_resizable(w, FALSE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 24);
  gtk_widget_set_margin_end(box, 24);
  gtk_box_append(GTK_BOX(box), label_new(q.title, true));
  gtk_box_append(GTK_BOX(box), label_new(q.detail, false));

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_margin_top(buttons, 6);
  GtkWidget* stay = gtk_button_new_with_label(q.stay);
  GtkWidget* leave = gtk_button_new_with_label(q.leave);
  gtk_widget_add_css_class(leave, "destructive-action");
  g_signal_connect(stay, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     answered(static_cast<CloseWatch*>(data), false);
                   }),
                   watch);
  g_signal_connect(leave, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     answered(static_cast<CloseWatch*>(data), true);
                   }),
                   watch);
  gtk_box_append(GTK_BOX(buttons), stay);
  gtk_box_append(GTK_BOX(buttons), leave);
  gtk_box_append(GTK_BOX(box), buttons);
  gtk_window_set_child(w, box);

  g_signal_connect(dialog, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     answered(static_cast<CloseWatch*>(data), false);
                     // TRUE stops the toolkit from destroying the dialog a second time: answered
                     // has already done it through answer_question.
                     return TRUE;
                   }),
                   watch);
  // Escape activates the window.close action that GTK windows have, which emits "close-request".
  // It therefore ends in the handler above and counts as Stay.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType{}),
                       gtk_named_action_new("window.close")));
  gtk_widget_add_controller(dialog, keys);

  gtk_window_set_default_widget(w, leave);
  gtk_window_set_focus(w, leave);
  return dialog;
}

}  // namespace

// The timer and the dialog's handlers hold `this`, so both must go before the memory does. An open
// question is answered with Stay, so that the engine is not left waiting for it.
CloseWatch::~CloseWatch() {
  if (timer_ != 0) g_source_remove(timer_);
  answer_question(false);
}

void CloseWatch::start_timer() {
  // A second start replaces the running timer, so one window never has two. g_timeout_add takes
  // milliseconds, and the count must be in them.
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = g_timeout_add(static_cast<guint>(kPageAnswerTime.count()), on_time_up, this);
}

void CloseWatch::show_question(GtkWindow* parent, WebKitScriptDialog* question) {
  answer_question(false);  // one at a time; the engine asks no second meanwhile
  // The user takes the time they need.
  if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
  // The reference keeps the question open after the "script-dialog" handler returns; the page
  // waits until answer_question closes it.
  question_ = webkit_script_dialog_ref(question);
  dialog_ = question_dialog_new(parent, this);
  // If something else destroys the dialog, GObject sets dialog_ to null, and answer_question does
  // not destroy it again.
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  gtk_window_present(GTK_WINDOW(dialog_));
}

// Does nothing when no question is open, which lets its callers skip the check. Each member is
// emptied before the call that ends its object, so a nested call finds nothing to answer or
// destroy twice.
void CloseWatch::answer_question(bool leave) {
  if (question_ != nullptr) {
    WebKitScriptDialog* question = std::exchange(question_, nullptr);
    webkit_script_dialog_confirm_set_confirmed(question, leave);
    webkit_script_dialog_close(question);
    webkit_script_dialog_unref(question);
  }
  if (dialog_ != nullptr) {
    GtkWidget* dialog = dialog_;
    // The weak pointer is registered under the address of dialog_, so it is removed before GObject
    // could write there for a dialog already given up.
    g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog_));
    dialog_ = nullptr;
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
}

// The connections carry the address of `watch` and must be dropped before it is. The window's
// "destroy" handler does so by clearing the signals before it erases the entry.
std::vector<SignalConnection> watch_closing(GtkWindow* window, WebKitWebView* view,
                                            CloseWatch& watch) {
  std::vector<SignalConnection> signals;
  signals.push_back(connect(window, "close-request", on_close_request, &watch));
  signals.push_back(connect(view, "close", on_view_close, &watch));
  signals.push_back(connect(view, "script-dialog", on_script_dialog, &watch));
  signals.push_back(connect(view, "web-process-terminated", on_terminated, &watch));
  return signals;
}

// Hands over all windows at once and carries out the one step that comes back. Later steps follow
// from what the pages and the user answer.
void quit(State& state) {
  std::vector<Closing::Window> windows;
  for (const auto& [label, entry] : state.windows) {
    windows.push_back({label, page_answers(entry.webview)});
  }
  apply(state, state.closing.quit(windows));
}

// Called once the entry is out of state.windows, so a step that still named this label would find
// no window and do nothing.
void closing_window_gone(State& state, const std::string& label) {
  apply(state, state.closing.window_gone(label));
}

bool page_answers(WebKitWebView* view) {
  // The null test comes first, so the other two get a real view. A process that hangs counts as
  // unable to answer, just like one that is gone.
  return view != nullptr && webkit_web_view_get_is_web_process_responsive(view) &&
         !web_process_gone(view);
}

}  // namespace veloran::shell::gtk
