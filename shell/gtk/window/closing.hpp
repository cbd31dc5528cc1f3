#pragma once
// Closing windows and quitting on GTK 4 + WebKitGTK, as the portable Closing decides
// (shell/window/closing.hpp): the window's close request (its close button, the window manager's
// request, Close Window) and Quit ask the page through the engine (`webkit_web_view_try_close`,
// whose `close` signal says the page let go), with a timer for the page's answer; a page that
// does not want to be left gets the desktop's dialog with the leave question, whose answer goes
// back to the engine.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

struct State;

// What one window holds for its closing: the timer of its page's answer and the leave question
// on screen. Going, it stops the timer and takes the question down (answered "stay").
class CloseWatch {
 public:
  CloseWatch(State& state, std::string label) : state_(&state), label_(std::move(label)) {}
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;
  ~CloseWatch();

  State& state() const { return *state_; }
  const std::string& label() const { return label_; }

  // Waits kPageAnswerTime for the page's answer again, from now.
  void start_timer();
  void timer_fired() { timer_ = 0; }

  // Shows `question` (the engine's before-unload confirmation) in a dialog over `parent`.
  void show_question(GtkWindow* parent, WebKitScriptDialog* question);
  // Gives the engine the answer to the open question, if any, and takes the dialog down.
  void answer_question(bool leave);

 private:
  State* state_;
  std::string label_;
  guint timer_ = 0;
  WebKitScriptDialog* question_ = nullptr;  // a reference of ours while the dialog shows
  GtkWidget* dialog_ = nullptr;             // weak: the toolkit owns the top-level
};

// Connects the window's and the view's signals that closing follows.
std::vector<SignalConnection> watch_closing(GtkWindow* window, WebKitWebView* view,
                                            CloseWatch& watch);

// Quit: asks every window's page, and quits once each has let go.
void quit(State& state);

// Tells the closing that window `label` went.
void closing_window_gone(State& state, const std::string& label);

// Whether the view's page can answer now: the engine holds everything from a busy page until it
// answers again, and the page of a dead web process has nothing left to answer with.
bool page_answers(WebKitWebView* view);

}  // namespace veloran::shell::gtk
