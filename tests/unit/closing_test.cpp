// Closing windows and quitting: which close asks the page, and what each answer (or the lack of
// one) leads to.
#include "shell/window/closing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace veloran::shell {
namespace {

using Kind = CloseStep::Kind;
using Windows = std::vector<Closing::Window>;

// One thing that happens, and the step the back end is told to take.
struct Turn {
  // Names the turn in a failure message, next to the name of its case.
  std::string what;
  // Takes the Closing as an argument because the table of turns is built before any Closing
  // exists.
  std::function<CloseStep(Closing&)> event;
  CloseStep expected;
};

// The lambda copies its captures, as these parameters are gone by the time the turn is played.
// `answers` says whether the page can be asked at all; when it cannot, a close goes ahead without
// a question.
Turn close(const std::string& label, bool answers, CloseStep expected) {
  return {"close " + label, [=](Closing& c) { return c.close_window(label, answers); }, expected};
}
// The windows are asked in the order given, and those marked false are passed over.
Turn quit(const Windows& windows, CloseStep expected) {
  return {"quit", [=](Closing& c) { return c.quit(windows); }, expected};
}
Turn let_go(const std::string& label, CloseStep expected) {
  return {"let go " + label, [=](Closing& c) { return c.page_let_go(label); }, expected};
}
// question_shown gives no step, so the turn returns an empty one to match its empty expectation.
// Its effect shows in later turns: once the question is open, time running out no longer closes
// the window.
Turn question(const std::string& label) {
  return {"question " + label,
          [=](Closing& c) {
            c.question_shown(label);
            return CloseStep{};
          },
          {}};
}
// With `leave` false the user stays, which also ends a quit that is under way.
Turn answer(const std::string& label, bool leave, CloseStep expected) {
  return {std::string(leave ? "leave " : "stay ") + label,
          [=](Closing& c) { return c.question_answered(label, leave); }, expected};
}
Turn time_up(const std::string& label, CloseStep expected) {
  return {"time up " + label, [=](Closing& c) { return c.time_up(label); }, expected};
}
// With its process dead the page can no longer object, so a pending close goes ahead even if the
// question was already open.
Turn gone(const std::string& label, CloseStep expected) {
  return {"web process gone " + label, [=](Closing& c) { return c.page_gone(label); }, expected};
}
// The window itself is gone, so there is nothing left to close: outside a quit the step is none,
// and during one the quit moves on to the next window or finishes.
Turn window_gone(const std::string& label, CloseStep expected) {
  return {"window gone " + label, [=](Closing& c) { return c.window_gone(label); }, expected};
}

const CloseStep kNone{};
CloseStep ask(const std::string& label) { return {Kind::Ask, label}; }
CloseStep closes(const std::string& label) { return {Kind::Close, label}; }
// Quit carries no label, since it concerns the whole application and not one window.
const CloseStep kQuit{Kind::Quit, ""};

std::string text(const CloseStep& s) {
  // Indexed by the value of the kind, so the words must stand in the order of the enumerators, and
  // a new kind needs its word here.
  const char* kinds[] = {"none", "ask", "close", "quit"};
  return std::string(kinds[static_cast<int>(s.kind)]) + (s.label.empty() ? "" : " " + s.label);
}

// During a quit, a window that agrees gets no close step of its own: the next one is asked, and a
// single quit step comes at the end. That is why one stay can still keep them all. With a, b and
// c, where b cannot answer, a letting go leads straight to asking c, and c running out of time
// gives the quit.
TEST(Closing, EachCloseAndQuitAsksThePageAndFollowsItsAnswer) {
  const struct {
    const char* name;
    // Played in order on one Closing, so a turn's expected step depends on the turns before it. An
    // expected none matters as much as the others: it shows that a late or repeated event is
    // ignored.
    std::vector<Turn> turns;
  } cases[] = {
      {"a page without a question lets go at once",
       {close("main", true, ask("main")), let_go("main", closes("main"))}},
      {"a busy page or one without a web process is not asked",
       {close("main", false, closes("main"))}},
      {"stay keeps the window, and the next close asks again",
       {close("main", true, ask("main")), question("main"), answer("main", false, kNone),
        let_go("main", kNone), close("main", true, ask("main")), let_go("main", closes("main"))}},
      {"leave closes, and the engine's close request after it changes nothing",
       {close("main", true, ask("main")), question("main"), answer("main", true, closes("main")),
        let_go("main", kNone)}},
      {"a page that neither lets go nor asks in time is closed",
       {close("main", true, ask("main")), time_up("main", closes("main"))}},
      {"the user takes the time they need, and a second close waits for them",
       {close("main", true, ask("main")), question("main"), time_up("main", kNone),
        close("main", true, kNone), answer("main", true, closes("main"))}},
      {"a web process that dies while asked has no page to keep the window",
       {close("main", true, ask("main")), gone("main", closes("main"))}},
      {"the web process dies while the question is open",
       {close("main", true, ask("main")), question("main"), gone("main", closes("main")),
        answer("main", false, kNone)}},
      {"a question without a close (a reload's) and a page closing itself decide nothing",
       {question("main"), answer("main", true, kNone), answer("main", false, kNone),
        let_go("main", kNone), time_up("main", kNone), gone("main", kNone)}},
      {"quit: leave quits",
       {quit({{"main", true}}, ask("main")), question("main"), answer("main", true, kQuit)}},
      {"quit: a page without a question quits at once",
       {quit({{"main", true}}, ask("main")), let_go("main", kQuit)}},
      {"quit: a page that cannot answer quits at once", {quit({{"main", false}}, kQuit)}},
      {"quit: a busy page quits in time",
       {quit({{"main", true}}, ask("main")), time_up("main", kQuit)}},
      {"quit: stay keeps running, and a later close is a close, not the quit",
       {quit({{"main", true}}, ask("main")), question("main"), answer("main", false, kNone),
        close("main", true, ask("main")), let_go("main", closes("main"))}},
      {"quit asks the windows in turn",
       {quit({{"a", true}, {"b", false}, {"c", true}}, ask("a")), let_go("a", ask("c")),
        time_up("c", kQuit)}},
      {"quit: one stay ends it, and the windows that had let go stay too",
       {quit({{"a", true}, {"b", true}}, ask("a")), let_go("a", ask("b")), question("b"),
        answer("b", false, kNone), close("a", true, ask("a")), let_go("a", closes("a"))}},
      {"quit while a close asks waits for that page",
       {close("a", true, ask("a")), quit({{"a", true}, {"b", true}}, kNone), question("a"),
        answer("a", true, ask("b")), let_go("b", kQuit)}},
      {"quit while a close's question is open: stay ends both",
       {close("a", true, ask("a")), question("a"), quit({{"a", true}, {"b", true}}, kNone),
        answer("a", false, kNone), let_go("b", kNone), quit({{"a", true}, {"b", true}}, ask("a"))}},
      {"a second quit while one asks changes nothing",
       {quit({{"main", true}}, ask("main")), quit({{"main", true}}, kNone), let_go("main", kQuit)}},
      {"a window that goes during the quit is not waited for",
       {quit({{"a", true}, {"b", true}}, ask("a")), window_gone("a", ask("b")),
        window_gone("b", kQuit)}},
      {"a window outside the quit closes on its own answer",
       {quit({{"a", true}}, ask("a")), close("c", true, ask("c")), let_go("c", closes("c")),
        let_go("a", kQuit)}},
      {"once quitting, nothing more is asked",
       {quit({{"main", false}}, kQuit), close("main", true, kNone), quit({{"main", true}}, kNone),
        window_gone("main", kNone)}},
      {"a window that went is asked afresh when one of its label opens again",
       {close("main", true, ask("main")), window_gone("main", kNone),
        close("main", true, ask("main"))}},
  };
  for (const auto& c : cases) {
    // A new Closing for each case, because state lasts: after a quit step, further closes and
    // quits are answered with none, which would spoil the cases that follow.
    Closing closing;
    for (const Turn& t : c.turns) {
      const CloseStep got = t.event(closing);
      // Compared as text, so that a failure reads like "ask main" against "close main". The loop
      // goes on after a mismatch, and later turns of the same case may then fail as a consequence:
      // the first failure is the one to look at.
      EXPECT_EQ(text(got), text(t.expected)) << c.name << ": " << t.what;
    }
  }
}

}  // namespace
}  // namespace veloran::shell
