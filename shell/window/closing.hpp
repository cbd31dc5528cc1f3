#pragma once
// Closing a window, and quitting, ask the page first, as a browser's app window does: a page
// with a beforeunload handler gets to ask the user whether to leave, so that what the user typed
// is not lost by a slip of the hand. No page can keep the user in the window, though: a page
// that cannot answer (busy, or its web process gone) is not asked, and one that neither lets go
// nor asks within kPageAnswerTime is closed without its answer. Only the user's own answer to the
// question is waited for as long as it takes.
//
// The back end tells a Closing what happens and carries out the step each call returns.
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veloran::shell {

// How long a page has to let its window go, or to put its question, once asked.
inline constexpr std::chrono::milliseconds kPageAnswerTime{2000};

// The question a page that does not want to be left puts to the user, in the desktop's own
// dialog. The page's own text is not shown (browsers stopped showing it: it made the question a
// page's tool against the user).
struct LeaveQuestion {
  const char* title = "Leave this page?";
  const char* detail = "Changes you made may not be saved.";
  const char* stay = "Stay";
  const char* leave = "Leave";
};

// What the back end does next.
struct CloseStep {
  enum class Kind {
    None,   // nothing: a step of this is still under way, or nothing was asked
    Ask,    // ask the page of `label` (the engine runs its beforeunload handlers) and wait for it,
            // kPageAnswerTime at most
    Close,  // close window `label` now
    Quit,   // quit the application: every window has let go
  };
  Kind kind = Kind::None;
  std::string label;

  friend bool operator==(const CloseStep&, const CloseStep&) = default;
};

class Closing {
 public:
  // A window as the quit finds it: whether its page can answer now.
  struct Window {
    std::string label;
    bool page_answers = true;
  };

  // The user closes window `label` (Close Window, the window's close button, the window
  // manager's request). A close already under way for it goes on as it is.
  CloseStep close_window(std::string_view label, bool page_answers);

  // The user quits: the windows' pages are asked one after the other, in the order given, and
  // the application quits once each has let go. One answer "stay" ends the quit, and the windows
  // whose pages had let go stay open too.
  CloseStep quit(const std::vector<Window>& windows);

  // The page of `label` lets its window go (the engine's close request after it was asked).
  CloseStep page_let_go(std::string_view label);
  // The page of `label` puts its question to the user. A question while no close is under way
  // (a reload's, a navigation's) is not the closing's business.
  void question_shown(std::string_view label);
  // The user answered the question of `label`.
  CloseStep question_answered(std::string_view label, bool leave);
  // kPageAnswerTime passed since the page of `label` was last asked.
  CloseStep time_up(std::string_view label);
  // The web process of `label` is gone: there is no page left to ask.
  CloseStep page_gone(std::string_view label);
  // Window `label` went, closed here or otherwise.
  CloseStep window_gone(std::string_view label);

 private:
  enum class Phase {
    Asked,       // the page was asked and has not answered
    Questioned,  // the page put its question; the user has not answered
    LetGo,       // the page let go; the window waits for the quit to ask the others
  };

  CloseStep next_for_quit();
  CloseStep let_go(std::string_view label);
  bool in_quit(std::string_view label) const;
  // Whether a close or quit waits for the page of `label` (asked, or its question open).
  bool asking(std::string_view label) const;
  void end_quit();

  std::map<std::string, Phase, std::less<>> phases_;
  bool quitting_ = false;
  bool quit_done_ = false;
  std::vector<Window> to_quit_;
};

}  // namespace veloran::shell
